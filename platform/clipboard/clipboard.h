#pragma once

#include <memory>

#include "base/bitmap24.h"

namespace zol {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Puts the picture on the CLIPBOARD selection. The clipboard keeps this very picture, no
  // copy: the caller does not change it afterwards. Throws std::invalid_argument for an
  // empty picture, std::runtime_error on failure.
  virtual void setImage(std::shared_ptr<Bitmap24> picture) = 0;
  // The idle step: the picture held for readers keeps only its compact form from now on (a
  // PNG file, made on a worker thread). Nothing to do when none is held.
  virtual void compact() {}
};

// The desktop's clipboard. In a Wayland session the compositor's data-control protocol
// where it is offered, else the session's own way (clipboard_backends.h); otherwise
// through Qt (readers get image/png, image/bmp, ... as they ask). Needs the QGuiApplication. The error, when the X server
// does not make us the CLIPBOARD owner, is "クリップボードを開けません".
std::unique_ptr<Clipboard> createSystemClipboard();

}  // namespace zol
