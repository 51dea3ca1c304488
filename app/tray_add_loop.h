#pragma once
// Adding the tray icon with the retry rule for a busy notification area: add; on a timeout try
// a modify, wait 5 s and add again, for up to 20 rounds. The waits are timer callbacks, so the
// event loop keeps running while the loop waits. The tray of tray_qt.cpp never answers
// Timeout (Qt embeds the icon by itself), so there only the first add runs; the retry is the
// rule for a notification area that does answer Timeout, and stays.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/tray/tray.h"

namespace zol {

class TrayAddLoop {
 public:
  static constexpr int kMaxRounds = 20;
  static constexpr int kWaitMs = 5000;

  struct Hooks {
    // Calls `fn` once after `ms` milliseconds from the event loop.
    std::function<void(int ms, std::function<void()> fn)> scheduleOnce;
    std::function<bool()> nowexiting;
    // Sets nowexiting and ends the event loop.
    std::function<void()> terminate;
  };

  TrayAddLoop(Tray& tray, std::string tip, Hooks hooks);
  ~TrayAddLoop();

  // Starts the loop. A loop still waiting from an earlier start is abandoned: only the newest
  // one goes on.
  void start();

  bool waiting() const { return waiting_; }
  int rounds() const { return counter_; }

 private:
  void attempt(std::uint64_t generation);
  void finish();

  Tray& tray_;
  std::string tip_;
  Hooks hooks_;
  int counter_ = 0;
  bool waiting_ = false;
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> alive_;
};

}  // namespace zol
