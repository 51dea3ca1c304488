#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/countdown.h"

using namespace zol;

namespace {

// One step given to the countdown and what it answers.
struct Step {
  enum class Do { Start, Tick, Cancel, Admit } what;
  int hotkeyId = 0;  // Start
  int seconds = 0;   // Start
  // What the step answers: Start and Admit true/false as 1/0; Tick the id fired or -1.
  int answer = 0;
  int leftAfter = 0;
  int ignoredAfter = 0;
};

using Do = Step::Do;

TEST(Countdown, StepsAndWhatEachAnswers) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"two seconds, then the capture",
       {{Do::Start, 101, 2, 1, 2, 0},
        {Do::Tick, 0, 0, -1, 1, 0},
        {Do::Tick, 0, 0, 101, 0, 0},
        {Do::Tick, 0, 0, -1, 0, 0}}},
      {"one second fires at the first tick",
       {{Do::Start, 102, 1, 1, 1, 0}, {Do::Tick, 0, 0, 102, 0, 0}}},
      {"the longest delay", {{Do::Start, 101, 60, 1, 60, 0}, {Do::Tick, 0, 0, -1, 59, 0}}},
      {"out of range starts nothing",
       {{Do::Start, 101, 0, 0, 0, 0},
        {Do::Start, 101, -1, 0, 0, 0},
        {Do::Start, 101, 61, 0, 0, 0},
        {Do::Tick, 0, 0, -1, 0, 0},
        {Do::Admit, 0, 0, 1, 0, 0}}},
      {"cancel fires nothing",
       {{Do::Start, 102, 3, 1, 3, 0},
        {Do::Tick, 0, 0, -1, 2, 0},
        {Do::Cancel, 0, 0, 0, 0, 0},
        {Do::Tick, 0, 0, -1, 0, 0},
        {Do::Admit, 0, 0, 1, 0, 0}}},
      {"cancel without a countdown", {{Do::Cancel, 0, 0, 0, 0, 0}, {Do::Tick, 0, 0, -1, 0, 0}}},
      {"requests during a countdown are ignored and noted; the first one fires",
       {{Do::Start, 101, 2, 1, 2, 0},
        {Do::Start, 102, 5, 0, 2, 1},
        {Do::Admit, 0, 0, 0, 2, 2},
        {Do::Tick, 0, 0, -1, 1, 2},
        {Do::Start, 101, 1, 0, 1, 3},
        {Do::Tick, 0, 0, 101, 0, 3}}},
      {"after the end a new one starts and the count of ignored requests is new",
       {{Do::Start, 101, 1, 1, 1, 0},
        {Do::Admit, 0, 0, 0, 1, 1},
        {Do::Tick, 0, 0, 101, 0, 1},
        {Do::Admit, 0, 0, 1, 0, 1},
        {Do::Start, 102, 2, 1, 2, 0},
        {Do::Tick, 0, 0, -1, 1, 0},
        {Do::Tick, 0, 0, 102, 0, 0}}},
      {"after a cancel a new one starts",
       {{Do::Start, 101, 5, 1, 5, 0},
        {Do::Cancel, 0, 0, 0, 0, 0},
        {Do::Start, 103, 1, 1, 1, 0},
        {Do::Tick, 0, 0, 103, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Countdown countdown;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& s = c.steps[i];
      switch (s.what) {
        case Do::Start:
          EXPECT_EQ(countdown.start(s.hotkeyId, s.seconds) ? 1 : 0, s.answer);
          break;
        case Do::Tick: {
          const std::optional<int> fired = countdown.tick();
          EXPECT_EQ(fired.value_or(-1), s.answer);
          break;
        }
        case Do::Cancel:
          countdown.cancel();
          break;
        case Do::Admit:
          EXPECT_EQ(countdown.admit() ? 1 : 0, s.answer);
          break;
      }
      EXPECT_EQ(countdown.secondsLeft(), s.leftAfter);
      EXPECT_EQ(countdown.running(), s.leftAfter > 0);
      EXPECT_EQ(countdown.ignoredRequests(), s.ignoredAfter);
    }
  }
}

TEST(Countdown, KeepsTheCaptureItWasStartedFor) {
  Countdown countdown;
  ASSERT_TRUE(countdown.start(103, 10));
  EXPECT_FALSE(countdown.start(101, 3));
  EXPECT_EQ(countdown.hotkeyId(), 103);
}

}  // namespace
