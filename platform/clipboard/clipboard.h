#pragma once
// The desktop's clipboard: each capture's picture for other programs to paste. No Qt or
// Wayland in this header. Which implementation serves which desktop, chosen once at start
// (clipboard_select_qt.cpp, unless ZOL_SERVICES names another, forced_services.h):
//   X11 session                       Qt's clipboard (clipboard_qt.cpp)
//   Wayland with wlr-data-control     sway, KWin: clipboard_wlr_wayland.cpp
//   other Wayland sessions (GNOME)    the session's own way, on the preview's focus
//                                     (clipboard_session_qt.cpp)
// Each serves the same picture (clipboard_picture.h), its rows or its PNG file, to each
// reader through clipboard_transfer_qt.h.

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
