/*
 * Checks how a chain of capture services is walked, with scripted services in place of real ones.
 * Each one notes the question in a shared list before it answers, so the test can compare who was
 * asked, and in which order, as well as the outcome. A picture ends the chain, an empty answer
 * hands the question to the next service, and an exception ends it with that error.
 */
#include "platform/screen/screen_service.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zol {
namespace {

// A service that answers each target as told and notes every question.
class ScriptedService : public ScreenService {
 public:
  enum class Answer { Picture, Pass, Fail };
  ScriptedService(std::string name, Answer desktop, Answer window, std::vector<std::string>& asked)
      : name_(std::move(name)), desktop_(desktop), window_(window), asked_(asked) {}

  // The side length tells the two targets apart later: width 8 means the desktop was served, 4 the
  // window.
  std::optional<ScreenGrab> captureDesktop() override { return answer(desktop_, "desktop", 8); }
  std::optional<ScreenGrab> captureActiveWindow() override { return answer(window_, "window", 4); }

 private:
  std::optional<ScreenGrab> answer(Answer a, const std::string& what, int side) {
    // Noted before the throw, so a refusing service still appears in the list.
    asked_.push_back(name_ + " " + what);
    if (a == Answer::Fail) throw std::runtime_error(name_ + " refused");
    if (a == Answer::Pass) return std::nullopt;
    return ScreenGrab{Bitmap24(side, side), Rect{0, 0, side, side}};
  }

  std::string name_;
  Answer desktop_, window_;
  std::vector<std::string>& asked_;
};

using A = ScriptedService::Answer;

struct ChainCase {
  const char* what;
  std::vector<std::pair<A, A>> services;  // desktop, window answers of each service in order
  CaptureTarget target;
  std::vector<std::string> asked;
  std::string outcome;  // "picture N" or the error text's start
};

// In the refusal case the second service would give a picture, and the list shows that it is not
// asked.
const ChainCase kChains[] = {
    {"first service serves the desktop",
     {{A::Picture, A::Pass}, {A::Picture, A::Picture}},
     CaptureTarget::Desktop,
     {"s0 desktop"},
     "picture 8"},
    {"a service without window pictures passes on",
     {{A::Picture, A::Pass}, {A::Pass, A::Picture}},
     CaptureTarget::ActiveWindow,
     {"s0 window", "s1 window"},
     "picture 4"},
    {"a refusal ends the chain",
     {{A::Fail, A::Pass}, {A::Picture, A::Picture}},
     CaptureTarget::Desktop,
     {"s0 desktop"},
     "s0 refused"},
    {"nobody serves the window: an error, never the desktop",
     {{A::Picture, A::Pass}, {A::Picture, A::Pass}},
     CaptureTarget::ActiveWindow,
     {"s0 window", "s1 window"},
     kNoWindowServiceText},
    {"no services at all", {}, CaptureTarget::Desktop, {}, kNoScreenServiceText},
};

TEST(ScreenServiceChain, AsksServicesInOrderUntilOneAnswers) {
  for (const ChainCase& c : kChains) {
    SCOPED_TRACE(c.what);
    // Every service keeps a reference to this list, so it is declared first and outlives them.
    std::vector<std::string> asked;
    std::vector<std::unique_ptr<ScreenService>> services;
    for (std::size_t i = 0; i < c.services.size(); ++i)
      services.push_back(std::make_unique<ScriptedService>(
          "s" + std::to_string(i), c.services[i].first, c.services[i].second, asked));
    const auto screen = createServiceChainScreen(std::move(services));
    std::string outcome;
    // Errors and pictures are turned into one text, so one comparison covers both; an empty grab
    // gives "nothing", which no case expects.
    try {
      const auto g = screen->grab(c.target, {});
      outcome = g ? "picture " + std::to_string(g->picture.width()) : "nothing";
    } catch (const std::runtime_error& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(asked, c.asked);
  }
}

}  // namespace
}  // namespace zol
