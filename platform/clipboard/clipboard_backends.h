#pragma once
// The clipboards, one factory each; clipboard_select_qt.cpp chooses among them. No Qt or
// Wayland in this header. Those of a Wayland session answer nullptr where their way is not
// offered.
//
// Qt's own Wayland clipboard takes the selection with the serial of the last key or button
// event the program received; a program woken by a desktop shortcut or a D-Bus request has
// none, and the compositor ignores the request.

#include <memory>

#include "platform/clipboard/clipboard.h"
#include "platform/clipboard/clipboard_picture.h"

namespace zol {

// Qt's clipboard: the X11 session's (readers get image/png, image/bmp, ... as they ask).
std::unique_ptr<Clipboard> createQtClipboard();

// Compositors with the wlr-data-control protocol (sway, KWin): the selection is set
// without focus or serial.
std::unique_ptr<Clipboard> createDataControlClipboard();

// Where the compositor offers no data-control protocol (GNOME).
std::unique_ptr<Clipboard> createSessionClipboard();

// Has `picture`'s PNG file made on a worker thread (Clipboard::compact). Nothing when it is
// null or made already.
void compactInBackground(const std::shared_ptr<ClipboardPicture>& picture);

}  // namespace zol
