#pragma once
// Window-manager state of a shown top-level window, changed in place (no re-creation).

class QWidget;

namespace zol {

// Asks the window manager to keep `window` above all others (_NET_WM_STATE_ABOVE) or to stop
// doing so. Does nothing off X11 or for a window that is not shown.
void setKeepAbove(QWidget* window, bool above);

}  // namespace zol
