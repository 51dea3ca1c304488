/*
 * Counts down to a delayed capture; secondsLeft_ above 0 is what marks it as running.
 */
#include "capture/countdown.h"

namespace zol {

bool Countdown::start(int hotkeyId, int seconds) {
  if (running()) {
    ++ignored_;
    return false;
  }
  if (seconds < 1 || seconds > kLongestDelaySeconds) return false;
  hotkeyId_ = hotkeyId;
  secondsLeft_ = seconds;
  ignored_ = 0;
  return true;
}

std::optional<int> Countdown::tick() {
  if (!running()) return std::nullopt;
  // Started with 3, two ticks leave 2 and 1; the third reaches 0 and returns the id.
  if (--secondsLeft_ > 0) return std::nullopt;
  return hotkeyId_;
}

void Countdown::cancel() { secondsLeft_ = 0; }

bool Countdown::admit() {
  if (!running()) return true;
  ++ignored_;
  return false;
}

}  // namespace zol
