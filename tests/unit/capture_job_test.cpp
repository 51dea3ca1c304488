#include "capture/capture_job.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "capture_fakes.h"

namespace zol {
namespace {

using namespace testing_fakes;

struct StageCall {
  std::string stage;
  std::string name;
  int width, height;
  bool nowprintingDuring;
  std::string extension;  // of the file written; empty for print output
};

class CaptureJobTest : public ::testing::Test {
 protected:
  Log log;
  FakeScreen screen{log};
  FakeClipboard clipboard{log};
  FakePreview preview{log};
  FixedClock clock;
  FakeRegionPicker picker{log};
  CaptureSettings settings;
  std::vector<StageCall> stages;
  std::vector<Bitmap24> staged;
  std::vector<std::string> errors;
  std::vector<bool> nowprintingAtError;
  std::function<void()> inStage;   // runs inside an output stage
  std::string failStage;           // message thrown by the output stages when not empty
  std::optional<Rect> lastRegion;  // what the settings file keeps
  std::vector<Rect> kept;          // each keepRegion
  std::unique_ptr<CaptureJob> job;

  void stage(const char* which, const Bitmap24& b, const std::string& name, const char* extension) {
    log.push_back(which);
    stages.push_back({which, name, b.width(), b.height(), job->nowprinting(), extension});
    staged.push_back(b);
    if (inStage) inStage();
    if (!failStage.empty()) throw std::runtime_error(failStage);
  }

  void SetUp() override {
    settings.printfile = 1;
    job = std::make_unique<CaptureJob>(
        settings,
        CaptureServices{
            screen, clipboard, preview, clock, FileWriters{},
            [this](const Bitmap24& b, const std::string& name, const FileFormat& f) {
              stage("file", b, name, f.extension);
            },
            [this](const Bitmap24& b, const std::string& name) { stage("print", b, name, ""); },
            [this](const std::string& m) {
              errors.push_back(m);
              nowprintingAtError.push_back(job->nowprinting());
            },
            &picker,
            [this] {
              log.push_back("last region");
              return lastRegion;
            },
            [this](const Rect& r) { kept.push_back(r); }});
  }
};

TEST_F(CaptureJobTest, DesktopCaptureRunsTheStepsInOrder) {
  job->run(101);
  EXPECT_EQ(log, (Log{"copy", "show", "clipboard", "picture", "file"}));
  ASSERT_EQ(stages.size(), 1u);
  EXPECT_EQ(stages[0].name, "20210409-142530");
  EXPECT_EQ(std::pair(stages[0].width, stages[0].height), std::pair(64, 48));
  EXPECT_TRUE(stages[0].nowprintingDuring);
  EXPECT_FALSE(job->nowprinting());
  EXPECT_EQ(screen.copied, (std::vector<Rect>{{0, 0, 64, 48}}));
  // The same picture reaches clipboard, preview and stage: the screen's pixels.
  const std::uint8_t* p = staged[0].row(5) + 3 * 9;
  EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{7, 5, 9}));
  EXPECT_EQ(clipboard.held->sizeBytes(), staged[0].sizeBytes());
  EXPECT_TRUE(std::equal(clipboard.held->data(), clipboard.held->data() + staged[0].sizeBytes(),
                         staged[0].data()));
  EXPECT_TRUE(std::equal(preview.picture->data(), preview.picture->data() + staged[0].sizeBytes(),
                         staged[0].data()));
  EXPECT_TRUE(errors.empty());
}

TEST_F(CaptureJobTest, OnlyTheIdsOfTheFourCapturesStartAJob) {
  for (int id : {0, 100, 105, -1, 0x0312}) {
    job->run(id);
  }
  EXPECT_TRUE(log.empty());
}

// An unusable frame (none, zero width as in 10 to 10, or right before left) falls back to the
// whole desktop. A usable frame is copied at its full size, even where it hangs off the screen.
TEST_F(CaptureJobTest, ActiveWindowRegionOrWholeDesktop) {
  struct Case {
    const char* what;
    std::optional<Rect> active;
    Rect expected;
  };
  const Case cases[] = {
      {"frame", Rect{10, 5, 40, 25}, {10, 5, 40, 25}},
      {"no active window", std::nullopt, {0, 0, 64, 48}},
      {"empty frame", Rect{10, 5, 10, 25}, {0, 0, 64, 48}},
      {"inverted frame", Rect{30, 30, 20, 40}, {0, 0, 64, 48}},
      {"frame partly off screen", Rect{-4, 40, 6, 52}, {-4, 40, 6, 52}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    screen.active = c.active;
    // Both lists grow with each run, so they are emptied for the size checks below.
    screen.copied.clear();
    staged.clear();
    job->run(102);
    ASSERT_EQ(screen.copied.size(), 1u);
    EXPECT_EQ(screen.copied[0], c.expected);
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(std::pair(staged[0].width(), staged[0].height()),
              std::pair(c.expected.width(), c.expected.height()));
  }
  // Off-screen parts stay white: pixel (0, 11) of the last case lies at screen (-4, 51).
  const std::uint8_t* p = staged[0].row(11);
  EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(CaptureJobTest, InversionReachesClipboardPreviewAndOutput) {
  settings.sreverse = true;
  job->run(101);
  for (const Bitmap24* b : {&*clipboard.held, &*preview.picture, &staged[0]}) {
    const std::uint8_t* p = b->row(5) + 3 * 9;
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}),
              (std::array<int, 3>{255 - 7, 255 - 5, 255 - 9}));
  }
}

TEST_F(CaptureJobTest, InversionLeavesTheFrameBeyondEveryScreenEdgeWhite) {
  // Window frames hanging over each edge of the 64 x 48 screen: only what is copied from the
  // screen is inverted, the rest of the bitmap keeps its white. Each probe is a pixel just
  // beyond an edge or just inside it.
  struct Probe {
    int x, y;  // on the screen
    bool inside;
  };
  struct Case {
    const char* edge;
    Rect frame;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"left",
       Rect{-4, 10, 6, 20},
       {{-1, 10, false}, {-1, 19, false}, {0, 10, true}, {5, 19, true}}},
      {"right",
       Rect{60, 10, 70, 20},
       {{64, 10, false}, {69, 19, false}, {63, 10, true}, {60, 19, true}}},
      {"top",
       Rect{10, -4, 20, 6},
       {{10, -1, false}, {19, -4, false}, {10, 0, true}, {19, 5, true}}},
      {"bottom",
       Rect{10, 44, 20, 52},
       {{10, 48, false}, {19, 51, false}, {10, 47, true}, {19, 44, true}}},
      {"bottom-left corner",
       Rect{-4, 40, 6, 52},
       {{-1, 47, false},
        {0, 48, false},
        {-4, 40, false},
        {5, 51, false},
        {0, 40, true},
        {5, 47, true}}},
      {"top-right corner",
       Rect{60, -4, 70, 6},
       {{64, 0, false}, {63, -1, false}, {63, 0, true}, {60, 5, true}}},
      {"every edge",
       Rect{-2, -2, 66, 50},
       {{-1, 0, false},
        {64, 47, false},
        {0, -1, false},
        {63, 48, false},
        {0, 0, true},
        {63, 47, true}}},
  };
  settings.sreverse = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    screen.active = c.frame;
    staged.clear();
    job->run(102);
    ASSERT_EQ(staged.size(), 1u);
    for (const Bitmap24* b : {&*clipboard.held, &*preview.picture, &staged[0]}) {
      for (const Probe& p : c.probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const std::uint8_t* px = b->row(p.y - c.frame.top) + 3 * (p.x - c.frame.left);
        // The screen's pixel is (x, y, 7) as r, g, b; bitmaps hold b, g, r.
        const std::array<int, 3> expected = p.inside
                                                ? std::array<int, 3>{255 - 7, 255 - p.y, 255 - p.x}
                                                : std::array<int, 3>{255, 255, 255};
        EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), expected);
      }
    }
  }
}

// The clipboard keeps the capture's own bitmap, a block of the capture pool: the captures after
// it (here one of the same size, so a block of that size is asked for again, and inverted)
// never write into what the clipboard holds.
TEST_F(CaptureJobTest, TheClipboardsCaptureOutlivesTheNextOnes) {
  screen.desktop = Rect{0, 0, 1024, 400};  // large enough for a pooled block
  job->run(101);
  const std::shared_ptr<Bitmap24> first = clipboard.held;
  ASSERT_TRUE(first);
  const std::vector<std::uint8_t> bytes(first->data(), first->data() + first->sizeBytes());
  settings.sreverse = true;
  for (int i = 0; i < 3; ++i) job->run(101);
  ASSERT_EQ(staged.size(), 4u);
  EXPECT_NE(clipboard.held, first);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), first->data())) << "the first capture changed";
  const std::uint8_t* p = clipboard.held->row(5) + 3 * 9;
  EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}),
            (std::array<int, 3>{255 - 7, 255 - 5, 255 - 9}));
}

TEST_F(CaptureJobTest, SclipLeavesTheClipboardAlone) {
  settings.sclip = true;
  job->run(101);
  EXPECT_EQ(log, (Log{"copy", "show", "picture", "file"}));
  EXPECT_FALSE(clipboard.held);
}

TEST_F(CaptureJobTest, OnlyPrintfileOneWritesAFile) {
  const std::pair<int, const char*> cases[] = {
      {1, "file"}, {0, "print"}, {-1, "print"}, {7, "print"}, {2, "print"}};
  for (const auto& [printfile, stage] : cases) {
    SCOPED_TRACE(printfile);
    settings.printfile = printfile;
    stages.clear();
    job->run(101);
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0].stage, stage);
  }
}

// The preview goes on the screen, once, as soon as the screen's pixels are read where the
// capture becomes a file (a file kind it writes), and nowhere else: print output shows it only
// once the printer is set, and a file kind outside 0..2 neither writes nor prints.
TEST_F(CaptureJobTest, ThePreviewIsShownAtOnceOnlyForAFileThatIsWritten) {
  struct Case {
    int printfile, filekind;
    Log expected;
    const char* extension;  // of the file stage's format, where it runs
  };
  const Case cases[] = {
      {1, 0, {"copy", "show", "clipboard", "picture", "file"}, ".jpg"},
      {1, 1, {"copy", "show", "clipboard", "picture", "file"}, ".bmp"},
      {1, 2, {"copy", "show", "clipboard", "picture", "file"}, ".pdf"},
      {1, 3, {"copy", "clipboard", "picture"}, nullptr},
      {1, -1, {"copy", "clipboard", "picture"}, nullptr},
      {0, 0, {"copy", "clipboard", "picture", "print"}, ""},
      {2, 1, {"copy", "clipboard", "picture", "print"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "printfile " << c.printfile << ", filekind " << c.filekind);
    settings.printfile = c.printfile;
    settings.filekind = c.filekind;
    log.clear();
    stages.clear();
    job->run(101);
    EXPECT_EQ(log, c.expected);
    if (c.extension) {
      ASSERT_EQ(stages.size(), 1u);
      EXPECT_EQ(stages[0].extension, c.extension);
    } else {
      EXPECT_TRUE(stages.empty());
    }
  }
}

// A copy that fails after the screen said its pixels were read: the preview shown then goes
// again, and the job ends as for any copy that comes to nothing (no output, no error box).
TEST_F(CaptureJobTest, APreviewShownForACopyThatThenFailsIsHidden) {
  settings.printfile = 1;
  settings.filekind = 0;
  screen.failAfterTaken = true;
  job->run(101);
  EXPECT_EQ(log, (Log{"copy", "show", "hide"}));
  EXPECT_FALSE(preview.visible);
  EXPECT_TRUE(stages.empty());
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(job->nowprinting());
}

TEST_F(CaptureJobTest, PressDuringAJobIsDroppedAndTheNextOneServed) {
  // These presses arrive while the outer job is inside its stage. If one were served, it would
  // enter the stage again and add to stages.
  inStage = [this] {
    job->run(101);
    job->run(102);
  };
  job->run(101);
  EXPECT_EQ(stages.size(), 1u);
  inStage = nullptr;
  job->run(102);
  EXPECT_EQ(stages.size(), 2u);
}

TEST_F(CaptureJobTest, FailuresReachTheErrorBoxAfterTheClosingSteps) {
  struct Case {
    const char* what;
    bool clipboardBusy;
    std::string stageError;
    Log expectedLog;
    std::string expectedError;
  };
  const Case cases[] = {
      {"clipboard busy", true, "", {"copy", "show", "clipboard", "hide"}, "clipboard busy"},
      {"file not writable",
       false,
       "cannot write /x/y.jpg",
       {"copy", "show", "clipboard", "picture", "file", "hide"},
       "cannot write /x/y.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    errors.clear();
    nowprintingAtError.clear();
    clipboard.busy = c.clipboardBusy;
    failStage = c.stageError;
    job->run(101);
    EXPECT_EQ(log, c.expectedLog);
    EXPECT_EQ(errors, std::vector<std::string>{c.expectedError});
    EXPECT_EQ(nowprintingAtError, std::vector<bool>{false});
    EXPECT_FALSE(preview.visible);
    EXPECT_FALSE(job->nowprinting());
  }
  // The next press works again.
  clipboard.busy = false;
  failStage.clear();
  errors.clear();
  stages.clear();
  job->run(101);
  EXPECT_EQ(stages.size(), 1u);
  EXPECT_TRUE(errors.empty());
}

// A held key keeps repeating while the error box's own event loop runs: those presses are
// dropped, so one failure shows one box; the press after the box is closed is served.
TEST_F(CaptureJobTest, PressesWhileTheErrorBoxIsOpenAreDropped) {
  failStage = "cannot write /x/y.jpg";
  int pressesDuringBox = 0;
  CaptureJob reentrant(
      settings,
      CaptureServices{screen, clipboard, preview, clock, FileWriters{},
                      [this](const Bitmap24& b, const std::string& name, const FileFormat& f) {
                        stages.push_back({"file", name, b.width(), b.height(), true, f.extension});
                        throw std::runtime_error(failStage);
                      },
                      nullptr,
                      [&](const std::string& m) {
                        errors.push_back(m);
                        for (int i = 0; i < 5; ++i, ++pressesDuringBox) reentrant.run(101);
                      }});
  reentrant.run(101);
  EXPECT_EQ(pressesDuringBox, 5);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(stages.size(), 1u);
  reentrant.run(101);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(stages.size(), 2u);
}

// A region: the whole desktop's picture goes to the picker, then the selection cut from it
// takes the other kinds' steps; the preview is shown only after the selection.
TEST_F(CaptureJobTest, ARegionIsCutFromTheDesktopAfterThePick) {
  struct Case {
    const char* what;
    int printfile;
    std::optional<Rect> answer;
    Log expected;
    std::optional<Rect> staged;  // the picture's place on the desktop
  };
  const Case cases[] = {
      {"a selection to a file",
       1,
       Rect{10, 5, 30, 25},
       {"copy", "pick", "show", "clipboard", "picture", "file"},
       Rect{10, 5, 30, 25}},
      {"a selection printed",
       0,
       Rect{10, 5, 30, 25},
       {"copy", "pick", "clipboard", "picture", "print"},
       Rect{10, 5, 30, 25}},
      {"the output a click selected",
       1,
       Rect{0, 0, 64, 48},
       {"copy", "pick", "show", "clipboard", "picture", "file"},
       Rect{0, 0, 64, 48}},
      {"clipped at the desktop's edge",
       1,
       Rect{50, 40, 80, 60},
       {"copy", "pick", "show", "clipboard", "picture", "file"},
       Rect{50, 40, 64, 48}},
      {"cancelled", 1, std::nullopt, {"copy", "pick"}, std::nullopt},
      {"off the desktop", 1, Rect{70, 0, 80, 10}, {"copy", "pick"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings.printfile = c.printfile;
    log.clear();
    stages.clear();
    staged.clear();
    screen.copied.clear();
    clipboard.held.reset();
    preview.picture.reset();
    preview.visible = false;
    picker.answer = c.answer;
    kept.clear();
    lastRegion = Rect{1, 1, 2, 2};  // never asked for: a region capture always picks
    job->run(103);
    EXPECT_EQ(log, c.expected);
    // Kept when it gave a picture.
    EXPECT_EQ(kept, c.staged ? std::vector<Rect>{*c.answer} : std::vector<Rect>{});
    EXPECT_EQ(screen.copied, (std::vector<Rect>{{0, 0, 64, 48}}));
    EXPECT_EQ(picker.shownPictures.back(), (Rect{0, 0, 64, 48}));
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(job->nowprinting());
    if (!c.staged) {
      EXPECT_TRUE(staged.empty());
      EXPECT_FALSE(clipboard.held);  // left alone
      EXPECT_FALSE(preview.picture);
      EXPECT_FALSE(preview.visible);
      continue;
    }
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(std::pair(staged[0].width(), staged[0].height()),
              std::pair(c.staged->width(), c.staged->height()));
    // The first pixel is the desktop's at the selection's corner.
    const std::uint8_t* p = staged[0].row(0);
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}),
              (std::array<int, 3>{7, c.staged->top, c.staged->left}));
    ASSERT_TRUE(clipboard.held);
    EXPECT_EQ(clipboard.held->width(), c.staged->width());
  }
}

// The last region: the kept rectangle cut from a fresh desktop picture without the picker,
// where it lies wholly on the outputs of the grab; the picker (and its selection kept anew)
// otherwise.
TEST_F(CaptureJobTest, TheLastRegionIsCutAgainWhereItStillFits) {
  struct Case {
    const char* what;
    std::optional<Rect> kept;    // before the capture
    std::optional<Rect> answer;  // the picker's
    Log expected;
    std::optional<Rect> staged;  // the picture's place on the desktop
  };
  const Log again{"copy", "last region", "show", "clipboard", "picture", "file"};
  const Log picked{"copy", "last region", "pick", "show", "clipboard", "picture", "file"};
  const Case cases[] = {
      {"kept and within the desktop", Rect{10, 5, 30, 25}, Rect{1, 1, 2, 2}, again,
       Rect{10, 5, 30, 25}},
      {"the whole desktop", Rect{0, 0, 64, 48}, std::nullopt, again, Rect{0, 0, 64, 48}},
      {"none kept (or garbage)", std::nullopt, Rect{10, 5, 30, 25}, picked, Rect{10, 5, 30, 25}},
      {"partly off the desktop", Rect{50, 40, 80, 60}, Rect{20, 10, 40, 30}, picked,
       Rect{20, 10, 40, 30}},
      {"wholly off the desktop", Rect{70, 0, 80, 10}, Rect{20, 10, 40, 30}, picked,
       Rect{20, 10, 40, 30}},
      {"off the desktop, then cancelled",
       Rect{70, 0, 80, 10},
       std::nullopt,
       {"copy", "last region", "pick"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    staged.clear();
    kept.clear();
    clipboard.held.reset();
    preview.picture.reset();
    preview.visible = false;
    lastRegion = c.kept;
    picker.answer = c.answer;
    job->run(104);
    EXPECT_EQ(log, c.expected);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(job->nowprinting());
    const bool viaPicker = std::find(log.begin(), log.end(), "pick") != log.end();
    // Only a picked selection that gave a picture is kept anew.
    EXPECT_EQ(kept, viaPicker && c.staged ? std::vector<Rect>{*c.staged} : std::vector<Rect>{});
    if (!c.staged) {
      EXPECT_TRUE(staged.empty());
      EXPECT_FALSE(clipboard.held);
      EXPECT_FALSE(preview.visible);
      continue;
    }
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(std::pair(staged[0].width(), staged[0].height()),
              std::pair(c.staged->width(), c.staged->height()));
    const std::uint8_t* p = staged[0].row(0);
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}),
              (std::array<int, 3>{7, c.staged->top, c.staged->left}));
  }
}

// Without a picker the last region still repeats where it fits; where it does not, the box
// says that no region can be selected.
TEST_F(CaptureJobTest, TheLastRegionWithoutAPicker) {
  CaptureJob noPicker(
      settings, CaptureServices{screen, clipboard, preview, clock, FileWriters{},
                                [&](const Bitmap24& b, const std::string& name,
                                    const FileFormat& f) { stage("file", b, name, f.extension); },
                                nullptr, [&](const std::string& m) { errors.push_back(m); },
                                nullptr, [&] { return lastRegion; }, nullptr});
  lastRegion = Rect{10, 5, 30, 25};
  noPicker.run(104);
  EXPECT_EQ(log, (Log{"copy", "show", "clipboard", "picture", "file"}));
  EXPECT_TRUE(errors.empty());
  log.clear();
  lastRegion = Rect{70, 0, 80, 10};
  noPicker.run(104);
  EXPECT_EQ(log, (Log{"copy", "hide"}));
  EXPECT_EQ(errors, (std::vector<std::string>{kRegionUnavailableText}));
}

TEST_F(CaptureJobTest, ARegionIsInvertedAsTheOtherKinds) {
  settings.sreverse = true;
  picker.answer = Rect{10, 5, 30, 25};
  job->run(103);
  ASSERT_EQ(staged.size(), 1u);
  const std::uint8_t* p = staged[0].row(0);
  EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{248, 250, 245}));
}

TEST_F(CaptureJobTest, PressesWhileTheOverlayIsUpAreDropped) {
  picker.answer = Rect{10, 5, 30, 25};
  picker.during = [this] {
    EXPECT_TRUE(job->nowprinting());
    job->run(101);
    job->run(102);
    job->run(103);
  };
  job->run(103);
  EXPECT_EQ(log, (Log{"copy", "pick", "show", "clipboard", "picture", "file"}));
  EXPECT_EQ(stages.size(), 1u);
}

// Without a picker, or where it cannot show the overlay, the box says so and nothing else
// happens: no output, the clipboard and the preview left alone.
TEST_F(CaptureJobTest, ARegionTheDesktopCannotShowEndsInTheBox) {
  picker.refusal = kRegionUnavailableText;
  job->run(103);
  EXPECT_EQ(log, (Log{"copy", "pick", "hide"}));
  EXPECT_EQ(errors, (std::vector<std::string>{kRegionUnavailableText}));
  EXPECT_FALSE(clipboard.held);

  log.clear();
  errors.clear();
  CaptureJob noPicker(
      settings, CaptureServices{screen, clipboard, preview, clock, FileWriters{}, nullptr, nullptr,
                                [&](const std::string& m) { errors.push_back(m); }});
  noPicker.run(103);
  EXPECT_EQ(log, (Log{"hide"}));
  EXPECT_EQ(errors, (std::vector<std::string>{kRegionUnavailableText}));
  EXPECT_FALSE(clipboard.held);
  EXPECT_FALSE(noPicker.nowprinting());
}

TEST_F(CaptureJobTest, NoReadableScreenEndsTheJobSilently) {
  screen.desktop.reset();
  job->run(101);
  job->run(102);
  job->run(103);
  job->run(104);
  EXPECT_TRUE(log.empty());
  screen.desktop = Rect{0, 0, 64, 48};
  screen.copyWorks = false;
  job->run(101);
  EXPECT_EQ(log, (Log{"copy"}));
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(job->nowprinting());
}

}  // namespace
}  // namespace zol
