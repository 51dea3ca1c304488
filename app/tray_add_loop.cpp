#include "app/tray_add_loop.h"

namespace zol {

TrayAddLoop::TrayAddLoop(Tray& tray, std::string tip, Hooks hooks)
    : tray_(tray),
      tip_(std::move(tip)),
      hooks_(std::move(hooks)),
      alive_(std::make_shared<bool>(true)) {}

TrayAddLoop::~TrayAddLoop() { *alive_ = false; }

void TrayAddLoop::start() {
  ++generation_;
  counter_ = 0;
  waiting_ = false;
  attempt(generation_);
}

void TrayAddLoop::attempt(std::uint64_t generation) {
  waiting_ = false;
  const TrayResult added = tray_.add(tip_);
  if (added == TrayResult::Success) {
    // A success after the last wait keeps the program running: the icon is there. Only an
    // ending program ends here.
    if (hooks_.nowexiting()) hooks_.terminate();
    return;
  }
  if (added != TrayResult::Timeout || counter_ >= kMaxRounds || hooks_.nowexiting()) {
    finish();
    return;
  }
  if (tray_.modify(tip_) == TrayResult::Success) return;
  waiting_ = true;
  std::weak_ptr<bool> alive = alive_;
  hooks_.scheduleOnce(kWaitMs, [this, alive, generation] {
    const auto a = alive.lock();
    if (!a || !*a || generation != generation_) return;
    ++counter_;
    attempt(generation);
  });
}

void TrayAddLoop::finish() {
  if (counter_ >= kMaxRounds || hooks_.nowexiting()) hooks_.terminate();
}

}  // namespace zol
