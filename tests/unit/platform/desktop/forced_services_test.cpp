/*
 * Checks how a comma-separated list of service=implementation entries becomes a map of choices and
 * a list of complaints. The table compares both results in full, so an entry that is refused must
 * leave the map alone and be reported in exactly the expected words. The last test asks a parsed
 * result through of().
 */
#include "platform/desktop/forced_services.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zol {
namespace {

struct ForcedCase {
  const char* what;
  const char* text;
  std::map<std::string, std::string> chosen;
  std::vector<std::string> complaints;
};

// Entries take effect from left to right and are judged one by one. In "screen=kwin,screen=gnome"
// the first stores kwin; the second is not among the names known for screen, so it adds a
// complaint and kwin stays. The known names differ by service: portal is accepted for screen and
// hotkeys, but not for clipboard.
const ForcedCase kForced[] = {
    {"unset or empty: the usual choice everywhere", "", {}, {}},
    {"one service", "screen=portal", {{"screen", "portal"}}, {}},
    {"every service",
     "screen=wlr,hotkeys=none,clipboard=session,countdown=layer",
     {{"screen", "wlr"}, {"hotkeys", "none"}, {"clipboard", "session"}, {"countdown", "layer"}},
     {}},
    {"every implementation of each service is known",
     "screen=x11,screen=wlr,screen=kwin,screen=portal,hotkeys=x11,hotkeys=portal,hotkeys=none,"
     "clipboard=qt,clipboard=wlr,clipboard=session,countdown=layer,countdown=window",
     {{"screen", "portal"}, {"hotkeys", "none"}, {"clipboard", "session"}, {"countdown", "window"}},
     {}},
    {"spaces and capitals are forgiven",
     "  Screen = Portal ,\thotkeys=X11 ",
     {{"screen", "portal"}, {"hotkeys", "x11"}},
     {}},
    {"empty entries are skipped", ",,clipboard=qt,", {{"clipboard", "qt"}}, {}},
    {"a service named twice: the last entry counts",
     "hotkeys=portal,screen=x11,hotkeys=x11",
     {{"screen", "x11"}, {"hotkeys", "x11"}},
     {}},
    {"an unknown service is ignored, the rest kept",
     "printer=cups,screen=portal",
     {{"screen", "portal"}},
     {"ZOL_SERVICES: unknown service \"printer\" (screen, hotkeys, clipboard, countdown); "
      "ignored"}},
    {"an unknown implementation is ignored, an earlier entry for it kept",
     "screen=kwin,screen=gnome",
     {{"screen", "kwin"}},
     {"ZOL_SERVICES: unknown screen \"gnome\" (x11, wlr, kwin, portal); ignored"}},
    {"an implementation of another service is unknown",
     "clipboard=portal",
     {},
     {"ZOL_SERVICES: unknown clipboard \"portal\" (qt, wlr, session); ignored"}},
    {"no implementation",
     "hotkeys=",
     {},
     {"ZOL_SERVICES: unknown hotkeys \"\" (x11, portal, none); ignored"}},
    {"no '='", "portal", {}, {"ZOL_SERVICES: \"portal\" is not service=implementation; ignored"}},
};

TEST(ForcedServices, ReadsServiceEqualsImplementationLists) {
  for (const ForcedCase& c : kForced) {
    SCOPED_TRACE(c.what);
    const ForcedServices f = parseForcedServices(c.text);
    EXPECT_EQ(f.chosen, c.chosen);
    EXPECT_EQ(f.complaints, c.complaints);
  }
}

TEST(ForcedServices, AServiceNotNamedHasTheUsualChoice) {
  const ForcedServices f = parseForcedServices("screen=portal");
  EXPECT_EQ(f.of("screen"), "portal");
  // Services left out of the text can still be asked for, so a caller need not look into the map
  // first.
  EXPECT_EQ(f.of("hotkeys"), "");
  EXPECT_EQ(f.of("clipboard"), "");
}

}  // namespace
}  // namespace zol
