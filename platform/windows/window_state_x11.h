#pragma once
// Window-manager state of a shown top-level window, changed in place (no re-creation).

class QWidget;

namespace zol {

// Asks the window manager to keep `window` above all others (_NET_WM_STATE_ABOVE) or to stop
// doing so. Does nothing off X11 or for a window that is not shown.
void setKeepAbove(QWidget* window, bool above);

// True when the screen shows `window`'s inside as the window has painted it: rows of the root
// window's pixels spread over the window, read back from the X server, match the window's
// own rendering (a few stray pixels, such as a software cursor, allowed). A compositing window manager puts a
// newly mapped window on the screen only when it next composites, which may be long after
// the map. False while the window is hidden or not yet drawn there. Always true where it
// cannot be checked: off X11, at a scaled device pixel ratio, on a root of another format.
bool paintedOnScreen(QWidget* window);

// True once the X server shows nothing of `window` any more: the window and the frame the
// window manager put around it are unmapped (each asked of the server, which answers after
// it has carried out our own requests, such as the unmap of a hide). Always true off X11 and
// for a window that never had a native window.
bool goneFromScreen(QWidget* window);

// The window the window manager calls active (_NET_ACTIVE_WINDOW on the root window); 0 when
// none is, off X11, or where the window manager does not say.
unsigned long activeWindowId();

}  // namespace zol
