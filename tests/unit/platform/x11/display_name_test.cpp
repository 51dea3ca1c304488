/*
 * Table tests for two values derived from an X display string: its screen number, and the lock
 * file name a program uses on that display.
 */
#include <gtest/gtest.h>

#include "platform/x11/display_name.h"

// Only a dot after the display number starts a screen number: host.example:3 gives 0, while
// [::1]:5.3 gives 3.
TEST(DisplayName, ScreenNumber) {
  struct Case {
    const char* display;
    int screen;
  };
  constexpr Case kCases[] = {
      {":0", 0}, {":1.0", 0},    {":1.2", 2}, {"host:10.1", 1}, {"host.example:3", 0},
      {"", 0},   {"garbage", 0}, {":0.x", 0}, {"[::1]:5.3", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(zol::screenNumberOfDisplay(c.display), c.screen);
  }
}

// The screen part is dropped, and a slash, colon or space becomes an underscore, so no path
// separator is left in the name.
TEST(DisplayName, LockFileNameIsPerDisplayAndStaysInItsFolder) {
  struct Case {
    const char* exe;
    const char* display;
    const char* name;
  };
  constexpr Case kCases[] = {
      {"zol-screenshot", ":0", "zol-screenshot@_0.lock"},
      {"zol-screenshot", ":0.0", "zol-screenshot@_0.lock"},  // same display, same lock
      {"zol-screenshot", ":1", "zol-screenshot@_1.lock"},
      {"zol copy", ":0", "zol_copy@_0.lock"},
      {"zol-screenshot", "/tmp/launch/org.x:0", "zol-screenshot@_tmp_launch_org.x_0.lock"},
      {"..", ":0", "_@_0.lock"},
      {"", "", "_@nodisplay.lock"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.exe << " " << c.display);
    EXPECT_EQ(zol::instanceLockFileName(c.exe, c.display), c.name);
  }
}
