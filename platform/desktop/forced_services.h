#pragma once
// ZOL_SERVICES: the user's (or a test's) choice of a service's implementation, over the one
// the session would get, for a desktop that misreports itself. A comma-separated list of
// service=implementation, e.g. "screen=portal,hotkeys=portal":
//   screen      x11 (screen_x11.cpp), wlr (screen_wlr_wayland.cpp), kwin (screen_kwin_qt.cpp),
//               portal (screen_portal_qt.cpp)
//   hotkeys     x11 (hotkeys_x11.cpp), portal (hotkeys_portal_qt.cpp), none (no global keys)
//   clipboard   qt (Qt's clipboard, clipboard_qt.cpp), wlr (clipboard_wlr_wayland.cpp),
//               session (clipboard_session_qt.cpp)
//   countdown   layer (a layer shell panel, platform/overlay/corner_panel_layer_wayland.cpp),
//               window (the countdown's own window)
// Each service's selection file (*_select_qt.cpp) asks for its entry once, at start. No Qt
// in this header.

#include <map>
#include <string>
#include <vector>

namespace zol {

struct ForcedServices {
  std::map<std::string, std::string> chosen;  // service -> implementation
  // One line for each entry that was ignored, for stderr.
  std::vector<std::string> complaints;

  // The implementation forced for `service`, or "" for the session's usual choice.
  std::string of(const std::string& service) const;
};

// Reads a ZOL_SERVICES value. Spaces around entries and names are ignored, and names are
// folded to lower case; empty entries are skipped. An unknown service or implementation, or
// an entry without '=', is ignored with a complaint. Of a service named twice the last entry
// counts (a script may append to the user's value).
ForcedServices parseForcedServices(const std::string& text);

// The process's ZOL_SERVICES, read and parsed on the first call; its complaints are printed
// on stderr then, one line each.
const ForcedServices& forcedServices();

// Says on stderr that the implementation forced for `service` is not offered in this
// session, so the usual choice is made.
void reportForcedServiceMissing(const std::string& service, const std::string& implementation);

}  // namespace zol
