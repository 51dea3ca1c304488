/*
 * Waits for compositor events with poll and a deadline in place of libwayland's blocking calls.
 * dispatchUntil is the loop: it dispatches what is queued, tests the condition, flushes requests
 * and reads more. roundtripUntil runs that loop until a sync callback has fired.
 */
#include "platform/wayland/wlr_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>

namespace zol {

void WaylandDisplayCloser::operator()(wl_display* d) const { wl_display_disconnect(d); }

WaylandDisplayPtr connectWayland() { return WaylandDisplayPtr(wl_display_connect(nullptr)); }

namespace {

// Clamped at 0 because poll takes a negative timeout as a wait without end. A remainder of 0.7 ms
// is cut to 0 as well, and poll then only looks without waiting.
int millisecondsLeft(WaylandDeadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  return left <= 0 ? 0 : static_cast<int>(left > 60000 ? 60000 : left);
}

// Flushes everything queued, waiting for room in the socket until the deadline.
bool flushAll(wl_display* display, WaylandDeadline deadline) {
  while (wl_display_flush(display) < 0) {
    if (errno != EAGAIN) return false;
    pollfd p{wl_display_get_fd(display), POLLOUT, 0};
    const int n = poll(&p, 1, millisecondsLeft(deadline));
    if (n == 0) return false;
    if (n < 0 && errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool flushWayland(wl_display* display) { return wl_display_flush(display) >= 0 || errno == EAGAIN; }

bool dispatchUntil(wl_display* display, const std::function<bool()>& done,
                   WaylandDeadline deadline) {
  for (;;) {
    if (wl_display_dispatch_pending(display) < 0) return false;
    if (done()) return true;
    // Events may arrive between dispatching and reading: prepare_read fails while any are
    // queued, and they are dispatched first.
    if (wl_display_prepare_read(display) != 0) continue;
    // After a successful prepare_read the thread has to read or cancel, hence the cancel before
    // leaving. The flush precedes the wait because the compositor cannot answer requests that
    // still sit in the local buffer.
    if (!flushAll(display, deadline)) {
      wl_display_cancel_read(display);
      return false;
    }
    pollfd p{wl_display_get_fd(display), POLLIN, 0};
    const int n = poll(&p, 1, millisecondsLeft(deadline));
    if (n <= 0) {
      wl_display_cancel_read(display);
      if (n < 0 && errno == EINTR) continue;
      return false;  // the deadline, or poll failed
    }
    if (wl_display_read_events(display) < 0) return false;
  }
}

bool roundtripUntil(wl_display* display, WaylandDeadline deadline) {
  bool answered = false;
  static const wl_callback_listener listener = {
      [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback* callback = wl_display_sync(display);
  if (!callback) return false;
  wl_callback_add_listener(callback, &listener, &answered);
  const bool ok = dispatchUntil(
      display, [&] { return answered; }, deadline);
  // Destroyed after a failed wait too, so that a late done event cannot write to answered, which
  // is gone once this returns.
  wl_callback_destroy(callback);
  return ok;
}

}  // namespace zol
