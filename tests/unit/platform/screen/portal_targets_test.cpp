/*
 * Checks how a portal version and a target bitmask become an ask: bit 8 from version 3 on gives
 * target 8 without interaction, the other cases an interactive ask with target 0.
 */
#include <gtest/gtest.h>

#include "platform/screen/portal_targets.h"

TEST(PortalWindowAsk, TheActiveWindowByTargetOnlyWhereThePortalOffersIt) {
  struct Case {
    const char* what;
    std::uint32_t version, targets;
    bool interactive;
    std::uint32_t target;
  };
  // The first case has bit 8 set, so the version alone must rule the target out.
  const Case kCases[] = {
      {"version 2: no targets yet", 2, 8, true, 0},
      {"version 3 without targets named", 3, 0, true, 0},
      {"screen and picked window only", 3, 1 | 2, true, 0},
      {"the active window among them", 3, 1 | 8, false, 8},
      {"a later version", 4, 15, false, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const zol::PortalWindowAsk ask = zol::portalWindowAsk(c.version, c.targets);
    EXPECT_EQ(ask.interactive, c.interactive);
    EXPECT_EQ(ask.target, c.target);
  }
}
