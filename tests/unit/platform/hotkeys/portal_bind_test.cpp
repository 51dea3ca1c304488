#include "platform/hotkeys/portal_bind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zol {
namespace {

// What a new session lists against the shortcuts we want: only all of them spare the bind.
// Where the desktop lists one of the two (or two of the three), the rest is still bound (else
// Alt+PrintScreen, say, would never capture).
TEST(PortalBind, OnlyEveryWantedShortcutListedCountsAsAll) {
  const std::vector<std::string> both{"capture-desktop", "capture-window"};
  const std::vector<std::string> windowOnly{"capture-window"};
  const std::vector<std::string> three{"capture-desktop", "capture-window", "capture-region"};
  struct Case {
    const char* what;
    std::vector<std::string> wanted, listed;
    bool all;
  };
  const Case kCases[] = {
      {"none listed", both, {}, false},
      {"both listed", both, {"capture-desktop", "capture-window"}, true},
      {"both listed, the other way round", both, {"capture-window", "capture-desktop"}, true},
      {"only the desktop's listed", both, {"capture-desktop"}, false},
      {"only the window's listed", both, {"capture-window"}, false},
      {"both among other ids", both, {"other", "capture-window", "x", "capture-desktop"}, true},
      {"one among other ids", both, {"other", "capture-desktop", "x"}, false},
      {"other ids only", both, {"other", "capture"}, false},
      {"one wanted, it listed", windowOnly, {"capture-window"}, true},
      {"one wanted, the other listed", windowOnly, {"capture-desktop"}, false},
      // The three kinds of capture.
      {"three wanted, none listed", three, {}, false},
      {"three wanted, the two older listed", three, {"capture-desktop", "capture-window"}, false},
      {"three wanted, the region's and the window's listed",
       three,
       {"capture-region", "capture-window"},
       false},
      {"three wanted, only the region's listed", three, {"capture-region"}, false},
      {"three wanted, all listed",
       three,
       {"capture-window", "capture-region", "capture-desktop"},
       true},
      {"three wanted, all among other ids",
       three,
       {"x", "capture-region", "capture-desktop", "other", "capture-window"},
       true},
      {"two wanted, the three listed",
       both,
       {"capture-desktop", "capture-region", "capture-window"},
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(listsAllShortcuts(c.listed, c.wanted), c.all);
  }
}

}  // namespace
}  // namespace zol
