/*
 * Feeds made-up environments to readDesktopSession through a lookup callback that answers from a
 * table or a fixed string. The table checks the Wayland decision together with the display name,
 * since one follows from the other, and a separate test checks how the desktop list is split and
 * lowercased.
 */
#include "platform/desktop/desktop_session.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zol {
namespace {

struct SessionCase {
  const char* what;
  std::map<std::string, std::string> env;
  bool wayland;
  std::string display;  // the name that keys per-display files
};

// A Wayland socket without a session type counts only while there is no DISPLAY: "wl" alone gives
// Wayland, but "wl" with ":1" gives X11 and ":1". Where a type is given, both the type and the
// socket must speak for Wayland.
const SessionCase kSessions[] = {
    {"X11 session", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, false, ":0"},
    {"plain X server, nothing else", {{"DISPLAY", ":5"}}, false, ":5"},
    {"Wayland session",
     {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}},
     true,
     "wayland-0"},
    {"session type in capitals",
     {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_SESSION_TYPE", "Wayland"}},
     true,
     "wayland-1"},
    {"Wayland socket, no type, no X", {{"WAYLAND_DISPLAY", "wl"}}, true, "wl"},
    {"Wayland socket, no type, but an X display",
     {{"WAYLAND_DISPLAY", "wl"}, {"DISPLAY", ":1"}},
     false,
     ":1"},
    {"X11 session with a nested compositor's socket",
     {{"WAYLAND_DISPLAY", "wayland-9"}, {"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}},
     false,
     ":0"},
    {"type says wayland, no socket",
     {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}},
     false,
     ":0"},
    {"nothing at all", {}, false, ""},
};

TEST(DesktopSession, KindAndDisplayFromTheEnvironment) {
  for (const SessionCase& c : kSessions) {
    SCOPED_TRACE(c.what);
    const DesktopSession s = readDesktopSession([&c](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(s.wayland, c.wayland);
    EXPECT_EQ(s.displayName(), c.display);
  }
}

TEST(DesktopSession, CurrentDesktopIsSplitAndFolded) {
  const DesktopSession s = readDesktopSession([](const char* name) -> const char* {
    return std::string(name) == "XDG_CURRENT_DESKTOP" ? "ubuntu:GNOME::" : nullptr;
  });
  // The empty entries after the trailing colons are dropped. isDesktop() compares exactly, so it
  // has to be asked with the lowercase name.
  EXPECT_EQ(s.desktops, (std::vector<std::string>{"ubuntu", "gnome"}));
  EXPECT_TRUE(s.isDesktop("gnome"));
  EXPECT_FALSE(s.isDesktop("GNOME"));
  EXPECT_FALSE(s.isDesktop("kde"));
}

}  // namespace
}  // namespace zol
