#pragma once
// When an idle program gives back the memory it keeps for captures: once no capture job has
// run for a quiet period. Jobs may nest (a job's pumped event loop can deliver another
// press); nothing is released while any of them runs, and each job's end starts the quiet
// period again. The timer itself is the caller's; no Qt in here.

#include <chrono>

namespace zol {

class IdleRelease {
 public:
  using Clock = std::chrono::steady_clock;

  explicit IdleRelease(Clock::duration quiet) : quiet_(quiet) {}

  void jobStarted() { ++running_; }
  // A job ended at `now`: the time at which the release becomes due (for the caller's timer).
  Clock::time_point jobEnded(Clock::time_point now) {
    if (running_ > 0) --running_;
    pending_ = true;
    due_ = now + quiet_;
    return due_;
  }
  // Asked by the caller's timer at `now`: true exactly once per quiet period that followed
  // a job, and never while a job runs.
  bool releaseDue(Clock::time_point now) {
    if (!pending_ || running_ > 0 || now < due_) return false;
    pending_ = false;
    return true;
  }
  bool jobRunning() const { return running_ > 0; }
  // The deadline the timer waits for, when a release is still to come.
  bool pending() const { return pending_; }
  Clock::time_point due() const { return due_; }

 private:
  Clock::duration quiet_;
  int running_ = 0;
  bool pending_ = false;
  Clock::time_point due_{};
};

}  // namespace zol
