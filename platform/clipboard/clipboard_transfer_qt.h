#pragma once
// One reader's request for the clipboard's data: the bytes go into the reader's pipe as it
// takes them, driven by the GUI event loop. Never blocks, never raises SIGPIPE when the
// reader goes away; a reader that takes nothing for 30 s is given up. The object closes the
// pipe and deletes itself when done (or goes with its parent).

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstddef>
#include <memory>

#include "platform/clipboard/clipboard_picture.h"

namespace zol {

class ClipboardTransfer final : public QObject {
 public:
  ClipboardTransfer(int fd, std::shared_ptr<const ClipboardPicture::Png> data, QObject* parent);
  ~ClipboardTransfer() override;

 private:
  void pump();
  void finish();

  int fd_;
  std::shared_ptr<const ClipboardPicture::Png> data_;
  std::size_t sent_ = 0;
  QSocketNotifier writable_;
  QTimer stalled_;
};

}  // namespace zol
