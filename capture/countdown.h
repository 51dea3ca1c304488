#pragma once
// The countdown before a delayed capture: which capture waits, the seconds left, and the
// requests that came while it ran. A pure state machine; the window that shows it and the
// timer that ticks it are the caller's (capture/countdown_window.h, the main window).

#include <optional>

namespace zol {

// The longest delay a request may ask for, in seconds.
constexpr int kLongestDelaySeconds = 60;

class Countdown {
 public:
  // Starts counting `seconds` (1 to kLongestDelaySeconds) down to capture `hotkeyId`. While a
  // countdown runs the request is ignored and noted (ignoredRequests); false then, and for a
  // number of seconds out of range (nothing starts).
  bool start(int hotkeyId, int seconds);
  // One second has passed. The hotkey id of the capture when this was the last second (the
  // countdown has then ended); nothing while seconds are left, or when none runs.
  std::optional<int> tick();
  // Ends a running countdown without a capture; does nothing when none runs.
  void cancel();
  // A capture request that is not a countdown's came: true when it may run (no countdown),
  // false when it is ignored (and noted).
  bool admit();

  bool running() const { return secondsLeft_ > 0; }
  int secondsLeft() const { return secondsLeft_; }
  int hotkeyId() const { return hotkeyId_; }
  // Requests ignored during the present countdown (0 again at each start).
  int ignoredRequests() const { return ignored_; }

 private:
  int hotkeyId_ = 0;
  int secondsLeft_ = 0;
  int ignored_ = 0;
};

}  // namespace zol
