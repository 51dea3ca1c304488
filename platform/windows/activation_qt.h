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

// While it lives, the first of the program's windows that is shown or asks to be activated in
// a Wayland session goes with `token` (for windows a lower layer brings up itself, such as the
// region overlay's); nothing where the token is empty or in an X11 session. An unused token
// is not left behind for later windows.
class ScopedActivationToken {
 public:
  explicit ScopedActivationToken(const std::string& token);
  ~ScopedActivationToken();
  ScopedActivationToken(const ScopedActivationToken&) = delete;
  ScopedActivationToken& operator=(const ScopedActivationToken&) = delete;

 private:
  bool set_ = false;
};

}  // namespace zol
