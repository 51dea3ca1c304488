/*
 * Reads the session's environment variables through a replaceable reader, so the parsing does not
 * depend on the real environment. The resulting struct then decides whether Qt's platform variable
 * is set for this process.
 */
#include "platform/desktop/desktop_session.h"

#include <cctype>
#include <cstdlib>

namespace zol {

bool DesktopSession::isDesktop(const std::string& lowerName) const {
  for (const std::string& d : desktops)
    if (d == lowerName) return true;
  return false;
}

DesktopSession readDesktopSession(const EnvironmentReader& getenv) {
  auto value = [&getenv](const char* name) {
    const char* v = getenv(name);
    return std::string(v ? v : "");
  };
  DesktopSession s;
  s.waylandDisplay = value("WAYLAND_DISPLAY");
  s.x11Display = value("DISPLAY");
  std::string type = value("XDG_SESSION_TYPE");
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // With both displays set, an empty type gives false, and so does "x11"; only "wayland" gives
  // true.
  s.wayland =
      !s.waylandDisplay.empty() && (type == "wayland" || (type.empty() && s.x11Display.empty()));

  std::string current = value("XDG_CURRENT_DESKTOP");
  std::string part;
  // Runs one step past the end so that the last name is pushed too; "a::B" gives "a" and "b".
  for (std::size_t i = 0; i <= current.size(); ++i) {
    if (i == current.size() || current[i] == ':') {
      if (!part.empty()) s.desktops.push_back(part);
      part.clear();
    } else {
      part += static_cast<char>(std::tolower(static_cast<unsigned char>(current[i])));
    }
  }
  return s;
}

DesktopSession currentDesktopSession() {
  return readDesktopSession([](const char* name) { return std::getenv(name); });
}

void chooseQtPlatform(const DesktopSession& session) {
  if (!session.wayland) return;
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  // An empty variable counts as no choice, so setenv() below must be allowed to overwrite it.
  if (chosen && *chosen) return;
  setenv("QT_QPA_PLATFORM", "wayland;xcb", 1);  // XWayland when the plugin is missing
}

}  // namespace zol
