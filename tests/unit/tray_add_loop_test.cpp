#include "app/tray_add_loop.h"

#include <gtest/gtest.h>

#include <deque>

namespace zol {
namespace {

class ScriptedTray : public Tray {
 public:
  std::deque<TrayResult> addResults;  // then `addAfter` for ever
  TrayResult addAfter = TrayResult::Timeout;
  TrayResult modifyResult = TrayResult::Timeout;
  int adds = 0, modifies = 0;
  std::string tip;
  TrayResult add(const std::string& t) override {
    ++adds;
    tip = t;
    if (addResults.empty()) return addAfter;
    const TrayResult r = addResults.front();
    addResults.pop_front();
    return r;
  }
  TrayResult modify(const std::string&) override {
    ++modifies;
    return modifyResult;
  }
  void remove() override {}
};

struct Harness {
  ScriptedTray tray;
  std::deque<std::pair<int, std::function<void()>>> timers;
  bool exiting = false;
  int terminations = 0;
  TrayAddLoop loop{
      tray,
      "Zol ScreenShot",
      {[this](int ms, std::function<void()> fn) { timers.emplace_back(ms, std::move(fn)); },
       [this] { return exiting; },
       [this] {
         exiting = true;
         ++terminations;
       }}};
  // Fires the pending timers one after the other, as the event loop would.
  int runTimers() {
    int fired = 0;
    while (!timers.empty()) {
      EXPECT_EQ(timers.front().first, 5000);
      auto fn = std::move(timers.front().second);
      timers.pop_front();
      fn();
      ++fired;
    }
    return fired;
  }
};

TEST(TrayAddLoop, Outcomes) {
  using R = TrayResult;
  struct Case {
    const char* what;
    std::deque<R> adds;
    R addAfter;
    R modify;
    bool exitingAtStart;
    int expectedAdds, expectedModifies, expectedWaits;
    bool ends;
  };
  const Case cases[] = {
      {"first add succeeds", {R::Success}, R::Success, R::Timeout, false, 1, 0, 0, false},
      {"other error: no icon, runs on",
       {R::OtherError},
       R::OtherError,
       R::Timeout,
       false,
       1,
       0,
       0,
       false},
      {"modify succeeds after a timed-out add",
       {R::Timeout},
       R::Timeout,
       R::Success,
       false,
       1,
       1,
       0,
       false},
      {"timeouts then success",
       {R::Timeout, R::Timeout, R::Timeout},
       R::Success,
       R::Timeout,
       false,
       4,
       3,
       3,
       false},
      {"timeouts then another error",
       {R::Timeout, R::Timeout},
       R::OtherError,
       R::Timeout,
       false,
       3,
       2,
       2,
       false},
      {"20 rounds of timeout end the program", {}, R::Timeout, R::Timeout, false, 21, 20, 20, true},
      {"late success after the 20th wait keeps running", std::deque<R>(20, R::Timeout), R::Success,
       R::Timeout, false, 21, 20, 20, false},
      {"nowexiting at start, add times out", {}, R::Timeout, R::Timeout, true, 1, 0, 0, true},
      {"nowexiting at start, add succeeds", {}, R::Success, R::Timeout, true, 1, 0, 0, true},
      {"nowexiting at start, other error", {}, R::OtherError, R::Timeout, true, 1, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    h.tray.addResults = c.adds;
    h.tray.addAfter = c.addAfter;
    h.tray.modifyResult = c.modify;
    h.exiting = c.exitingAtStart;
    h.loop.start();
    const int waits = h.runTimers();
    EXPECT_EQ(h.tray.adds, c.expectedAdds);
    EXPECT_EQ(h.tray.modifies, c.expectedModifies);
    EXPECT_EQ(waits, c.expectedWaits);
    EXPECT_EQ(h.terminations, c.ends ? 1 : 0);
    EXPECT_EQ(h.tray.tip, "Zol ScreenShot");
    EXPECT_FALSE(h.loop.waiting());
  }
}

TEST(TrayAddLoop, WaitsOnATimerAndSeesNowexitingSetMeanwhile) {
  Harness h;
  h.loop.start();
  // start() returned after the first timeout: the event loop runs on during the wait.
  EXPECT_TRUE(h.loop.waiting());
  EXPECT_EQ(h.timers.size(), 1u);
  EXPECT_EQ(h.tray.adds, 1);
  h.exiting = true;  // e.g. the session ends during the wait
  h.runTimers();
  EXPECT_EQ(h.tray.adds, 2);
  EXPECT_EQ(h.terminations, 1);
}

TEST(TrayAddLoop, RestartAbandonsTheWaitingLoop) {
  Harness h;
  h.loop.start();
  ASSERT_EQ(h.timers.size(), 1u);
  h.tray.addAfter = TrayResult::Success;
  h.loop.start();  // the notification area was re-created
  EXPECT_EQ(h.tray.adds, 2);
  EXPECT_EQ(h.runTimers(), 1);  // the old wait fires but does nothing
  EXPECT_EQ(h.tray.adds, 2);
  EXPECT_EQ(h.terminations, 0);
}

TEST(TrayAddLoop, PendingWaitOutlivingTheLoopDoesNothing) {
  std::deque<std::function<void()>> timers;
  ScriptedTray tray;
  {
    TrayAddLoop loop{tray,
                     "t",
                     {[&](int, std::function<void()> fn) { timers.push_back(std::move(fn)); },
                      [] { return false; }, [] {}}};
    loop.start();
  }
  ASSERT_EQ(timers.size(), 1u);
  timers.front()();
  EXPECT_EQ(tray.adds, 1);
}

}  // namespace
}  // namespace zol
