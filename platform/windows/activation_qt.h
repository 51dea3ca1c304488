#pragma once
// Bringing a window to the front for a click the desktop passed on, with the desktop's
// activation token where it needs one.

#include <string>

class QWidget;

namespace zol {

// Shows `window` when it is hidden, raises it and asks for the keyboard focus. In a Wayland
// session `token` (an xdg activation token, as Tray::takeActivationToken gives one) goes with
// the request: a compositor brings a window to the front only for a token of a recent user
// action, and otherwise at most marks it as wanting attention (GNOME says "… is ready"). An
// empty token, or an X11 session: show, raise and activate as without one. The token is used
// for this window only: it is not left in the environment for later windows or for the
// programs this one starts.
void activateWithToken(QWidget* window, const std::string& token);

}  // namespace zol
