#pragma once
// A connection of our own to the Wayland compositor, beside Qt's, with waits that end at a
// deadline. Used by the wlroots services (screen_wlr_wayland.cpp, clipboard_wlr_wayland.cpp).

#include <chrono>
#include <functional>
#include <memory>

struct wl_display;

namespace zol {

using WaylandDeadline = std::chrono::steady_clock::time_point;

struct WaylandDisplayCloser {
  void operator()(wl_display* d) const;
};
using WaylandDisplayPtr = std::unique_ptr<wl_display, WaylandDisplayCloser>;

// wl_display_connect(nullptr): $WAYLAND_DISPLAY (or $WAYLAND_SOCKET). Null when there is
// no compositor to talk to.
WaylandDisplayPtr connectWayland();

// Sends what is queued, then reads and dispatches events until done() is true. False when
// the deadline passes first or the connection breaks (the compositor went away or ended
// it for a protocol error).
bool dispatchUntil(wl_display* display, const std::function<bool()>& done,
                   WaylandDeadline deadline);

// A wl_display.sync round trip under the same rules: every event the compositor sent
// before it has been dispatched when it returns true.
bool roundtripUntil(wl_display* display, WaylandDeadline deadline);

// Sends what is queued without waiting: false only when the connection is broken (a full
// socket is not an error; the rest goes with the next flush).
bool flushWayland(wl_display* display);

}  // namespace zol
