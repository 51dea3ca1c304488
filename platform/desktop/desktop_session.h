#pragma once
// Which kind of session the program runs in, read from the environment. No Qt in this
// header.

#include <functional>
#include <string>
#include <vector>

namespace zol {

struct DesktopSession {
  // A Wayland session: WAYLAND_DISPLAY is set and XDG_SESSION_TYPE says "wayland" (or,
  // with XDG_SESSION_TYPE unset, there is no X display at all).
  bool wayland = false;
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string x11Display;      // DISPLAY
  // XDG_CURRENT_DESKTOP split at ':' and folded to lower case ("gnome", "kde", "sway").
  std::vector<std::string> desktops;

  bool isDesktop(const std::string& lowerName) const;
  // The display that names this session in per-display files (the instance lock).
  const std::string& displayName() const { return wayland ? waylandDisplay : x11Display; }
};

using EnvironmentReader = std::function<const char*(const char* name)>;

DesktopSession readDesktopSession(const EnvironmentReader& getenv);
// The session of this process.
DesktopSession currentDesktopSession();

// In a Wayland session Qt is told to run as a Wayland client (QT_QPA_PLATFORM=wayland)
// unless the user chose a platform: Qt 6.4 would otherwise pick XWayland under GNOME.
// Call before the QGuiApplication exists.
void chooseQtPlatform(const DesktopSession& session);

}  // namespace zol
