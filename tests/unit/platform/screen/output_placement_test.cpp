/*
 * Pins down how outputs laid out in logical units, each with its own scale, map to one picture in
 * pixels. Tables of known answers and a run of random layouts check the placing; the places found
 * are then used to locate a window and the part of it that shows. The last test goes the other
 * way: from the screens and the size of a finished picture it works out each screen's scale and
 * rectangle. Rectangles are half-open, so outputs that share an edge touch without overlapping.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/screen/output_placement.h"

using zol::LaidOutput;
using zol::Rect;

namespace {

// Left, top and size as text, so that one comparison covers all four edges and a failure prints
// readable geometry: {1920, 200, 2720, 800} gives "1920,200 800x600".
std::string str(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// An output at logical x, y of logical size w x h, its picture `scale` times as large
// (turned: width and height of the picture swapped against the mode, as the layout shows).
LaidOutput out(int x, int y, int w, int h, double scale = 1) {
  // Adding 0.5 before the cast rounds to the nearest pixel, which works because sizes are not
  // negative: 1080 at 1.5 gives 1620.
  return LaidOutput{Rect{x, y, x + w, y + h}, static_cast<int>(w * scale + 0.5),
                    static_cast<int>(h * scale + 0.5)};
}

// True where the two share at least one pixel. The comparisons are strict, so rectangles from 0 to
// 100 and from 100 to 200 only touch and do not count.
bool overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

TEST(PlaceOutputs, LayoutsAtOneAndAtMixedScales) {
  struct Case {
    const char* what;
    std::vector<LaidOutput> outputs;
    std::vector<Rect> expected;
  };
  // Mixed scales rule out multiplying all positions by one factor. In the 2x2 case the last output
  // starts at x 2000, so the third, only 1000 pixels wide, is put at 1000 to 2000 to keep touching
  // it. A gap counts in the pixels of the output after it: 100 units before a scale-2 output
  // become 200, hence its left edge at 1920 + 200 = 2120.
  const Case kCases[] = {
      {"one output", {out(0, 0, 1920, 1080)}, {{0, 0, 1920, 1080}}},
      {"one output at 1.5, away from the origin",
       {out(100, 50, 1920, 1080, 1.5)},
       {{0, 0, 2880, 1620}}},
      {"a row at scale 1, the second lower",
       {out(0, 0, 1920, 1080), out(1920, 200, 800, 600)},
       {{0, 0, 1920, 1080}, {1920, 200, 2720, 800}}},
      {"a row at scale 2: the layout times two",
       {out(0, 0, 960, 540, 2), out(960, 100, 640, 360, 2)},
       {{0, 0, 1920, 1080}, {1920, 200, 3200, 920}}},
      {"scale 2 beside an upright output at 1",
       {out(0, 0, 1280, 720, 2), out(1280, 0, 1080, 1920)},
       {{0, 0, 2560, 1440}, {2560, 0, 3640, 1920}}},
      {"the same, the upright one on the left",
       {out(1080, 0, 1280, 720, 2), out(0, 0, 1080, 1920)},
       {{1080, 0, 3640, 1440}, {0, 0, 1080, 1920}}},
      {"a column, scale 1 above scale 2",
       {out(0, 0, 1920, 1080), out(0, 1080, 1280, 720, 2)},
       {{0, 0, 1920, 1080}, {0, 1080, 2560, 2520}}},
      {"left of the origin",
       {out(-1920, 0, 1920, 1080), out(0, 0, 1280, 720, 2)},
       {{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}}},
      {"a gap at scale 1 stays",
       {out(0, 0, 1920, 1080), out(2020, 0, 800, 600)},
       {{0, 0, 1920, 1080}, {2020, 0, 2820, 600}}},
      {"a gap before a scale-2 output, in its pixels",
       {out(0, 0, 1920, 1080), out(2020, 0, 400, 300, 2)},
       {{0, 0, 1920, 1080}, {2120, 0, 2920, 600}}},
      {"L: scale 2 with one beside and one below",
       {out(0, 0, 1000, 1000, 2), out(1000, 0, 1000, 1000), out(0, 1000, 1000, 1000)},
       {{0, 0, 2000, 2000}, {2000, 0, 3000, 1000}, {0, 2000, 1000, 3000}}},
      {"2x2 of mixed scales: all four still touch",
       {out(0, 0, 1000, 1000, 2), out(1000, 0, 1000, 1000), out(0, 1000, 1000, 1000),
        out(1000, 1000, 1000, 1000, 2)},
       {{0, 0, 2000, 2000},
        {2000, 0, 3000, 1000},
        {1000, 2000, 2000, 3000},
        {2000, 1000, 4000, 3000}}},
      {"two of different scales stacked left of one: the small one moves to touch it",
       {out(0, 0, 1000, 500), out(0, 500, 1000, 500, 2), out(1000, 0, 1000, 1000)},
       {{1000, 0, 2000, 500}, {0, 500, 2000, 1500}, {2000, 0, 3000, 1000}}},
      {"diagonal, corners touching",
       {out(0, 0, 1000, 1000, 2), out(1000, 1000, 500, 500)},
       {{0, 0, 2000, 2000}, {2000, 1000, 2500, 1500}}},
      {"a mirrored output lies over its twin",
       {out(0, 0, 1920, 1080), out(0, 0, 1920, 1080)},
       {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<Rect> placed = zol::placeOutputs(c.outputs);
    // Ends the test on a wrong count, because the loop below indexes both lists.
    ASSERT_EQ(placed.size(), c.expected.size());
    for (std::size_t i = 0; i < placed.size(); ++i)
      EXPECT_EQ(str(placed[i]), str(c.expected[i])) << "output " << i;
  }
}

// Random layouts of outputs that do not overlap, at random scales: whatever the layout, no
// two outputs overlap in the picture, each keeps its size, the picture starts at 0,0, and
// outputs at one scale keep their places times the scale.
TEST(PlaceOutputs, NeverOverlapsAndOneScaleIsTheLayoutScaled) {
  // The fixed seed makes each run see the same layouts, so a failing layout number can be
  // reproduced.
  std::mt19937 random(20270103);
  const double kScales[] = {1, 1.25, 1.5, 2, 3};
  for (int layout = 0; layout < 3000; ++layout) {
    // Layouts 0, 3, 6 and so on give all their outputs the one scale in `common`; the others draw
    // a scale per output.
    const bool oneScale = layout % 3 == 0;
    const double common = kScales[random() % 5];
    std::vector<LaidOutput> outputs;
    const int count = 2 + static_cast<int>(random() % 5);
    // The tries are bounded because a crowded grid may have no room left, so a layout can end with
    // fewer outputs than `count`. It never ends empty: the first candidate has nothing to collide
    // with and is kept, which lets the code below read element 0.
    for (int tries = 0; static_cast<int>(outputs.size()) < count && tries < 50; ++tries) {
      // On a grid of 100 units, so that edges often touch.
      const int x = 100 * static_cast<int>(random() % 12) - 300,
                y = 100 * static_cast<int>(random() % 12) - 300;
      const int w = 100 * (1 + static_cast<int>(random() % 6)),
                h = 100 * (1 + static_cast<int>(random() % 6));
      const LaidOutput o = out(x, y, w, h, oneScale ? common : kScales[random() % 5]);
      bool free = true;
      for (const LaidOutput& other : outputs) free = free && !overlap(o.logical, other.logical);
      if (free) outputs.push_back(o);
    }
    const std::vector<Rect> placed = zol::placeOutputs(outputs);
    SCOPED_TRACE("layout " + std::to_string(layout));
    // Starts from a real place, not from 0, or a picture whose smallest edge is above 0 would pass
    // the check for 0 below.
    int left = placed[0].left, top = placed[0].top;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      ASSERT_EQ(placed[i].width(), outputs[i].width);
      ASSERT_EQ(placed[i].height(), outputs[i].height);
      left = std::min(left, placed[i].left);
      top = std::min(top, placed[i].top);
      for (std::size_t j = 0; j < i; ++j)
        ASSERT_FALSE(overlap(placed[i], placed[j])) << str(placed[i]) << " over " << str(placed[j]);
    }
    ASSERT_EQ(left, 0);
    ASSERT_EQ(top, 0);
    if (oneScale) {
      int minX = outputs[0].logical.left, minY = outputs[0].logical.top;
      for (const LaidOutput& o : outputs) {
        minX = std::min(minX, o.logical.left);
        minY = std::min(minY, o.logical.top);
      }
      for (std::size_t i = 0; i < placed.size(); ++i) {
        // The offset from the layout's own corner is never negative, so adding 0.5 rounds to the
        // nearest pixel: left 200 with minX -300 at scale 1.25 gives 500 * 1.25 = 625.
        ASSERT_EQ(placed[i].left, static_cast<int>((outputs[i].logical.left - minX) * common + 0.5))
            << "output " << i;
        ASSERT_EQ(placed[i].top, static_cast<int>((outputs[i].logical.top - minY) * common + 0.5))
            << "output " << i;
      }
    }
  }
}

TEST(PlaceWindow, ThePixelsTheCompositorDrewItInto) {
  // Output 0: 1280x720 logical at scale 2; output 1: 1920x1080 at 1.5 to its right.
  const std::vector<LaidOutput> outputs = {out(0, 0, 1280, 720, 2), out(1280, 0, 1920, 1080, 1.5)};
  const std::vector<Rect> places = zol::placeOutputs(outputs);
  // The expected rectangles below are built on this place: 1280 * 2 puts output 1 at x 2560, and
  // 1920x1080 at 1.5 makes it 2880x1620.
  ASSERT_EQ(str(places[1]), "2560,0 2880x1620");
  // `rect` is the whole window in picture pixels and may reach past its output; `shown` is the
  // part inside the output's place. With `found` false the other expected fields are not read.
  struct Case {
    const char* what;
    Rect window;
    bool found;
    std::size_t output;
    Rect rect, shown;
  };
  // The output that holds most of the window sets the scale for all of it: of 1180 to 1680, 400
  // units lie right of 1280, so the left edge is 2560 - 100 * 1.5 = 2410, cut to 2560. Edges are
  // rounded one by one: 101 * 1.5 = 151.5 becomes 152 and 502 * 1.5 is 753, a width of 601, where
  // scaling the width of 401 would give 602.
  const Case kCases[] = {
      {"inside the scale-2 output",
       {100, 50, 500, 350},
       true,
       0,
       {200, 100, 1000, 700},
       {200, 100, 1000, 700}},
      {"at 1.5: each edge rounded on its own",
       {1280 + 101, 33, 1280 + 502, 334},
       true,
       1,
       {2560 + 152, 50, 2560 + 753, 501},
       {2560 + 152, 50, 2560 + 753, 501}},
      {"mostly on the right output: the left part left out",
       {1180, 10, 1680, 410},
       true,
       1,
       {2560 - 150, 15, 2560 + 600, 615},
       {2560, 15, 2560 + 600, 615}},
      {"reaching below the screen",
       {100, 600, 300, 900},
       true,
       0,
       {200, 1200, 600, 1800},
       {200, 1200, 600, 1440}},
      {"on no output", {100, 2000, 300, 2100}, false, 0, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto w = zol::placeWindow(c.window, outputs, places);
    ASSERT_EQ(w.has_value(), c.found);
    if (!w) continue;
    EXPECT_EQ(w->output, c.output);
    EXPECT_EQ(str(w->rect), str(c.rect));
    EXPECT_EQ(str(w->shown), str(c.shown));
  }
}

TEST(DesktopPictureOutputs, EachWayADesktopLaysItsScreensOut) {
  using zol::LogicalScreen;
  using zol::ScreenOutput;
  struct Case {
    const char* what;
    std::vector<LogicalScreen> screens;
    int width, height;
    std::vector<ScreenOutput> expected;  // none: the size fits no way
  };
  const Rect left{0, 0, 1920, 1080}, right{1920, 0, 3200, 720};
  // The same two screens, 3200x1080 together, give 6400x2160 when both are drawn at the larger
  // scale 2, and 4480x1440 when each keeps its own: 1920 + 1280 * 2 wide, the taller of 1080 and
  // 720 * 2 high. Where the input rectangles are in pixels already, the answer's logical rectangle
  // is divided down, 2560x1440 at scale 2 becoming 1280x720.
  const Case kCases[] = {
      {"one screen at scale 1", {{left, 1}}, 1920, 1080, {{left, 1, left}}},
      {"one screen at scale 1, away from the origin",
       {{{100, 50, 2020, 1130}, 1}},
       1920,
       1080,
       {{{100, 50, 2020, 1130}, 1, left}}},
      {"one screen at scale 2",
       {{{0, 0, 1280, 720}, 2}},
       2560,
       1440,
       {{{0, 0, 1280, 720}, 2, {0, 0, 2560, 1440}}}},
      {"one screen at 1.5",
       {{{0, 0, 1280, 720}, 1.5}},
       1920,
       1080,
       {{{0, 0, 1280, 720}, 1.5, left}}},
      {"two screens at scale 1",
       {{left, 1}, {{1920, 0, 3200, 1024}, 1}},
       3200,
       1080,
       {{left, 1, left}, {{1920, 0, 3200, 1024}, 1, {1920, 0, 3200, 1024}}}},
      {"mixed 1 and 2, every screen at the largest (KWin's workspace)",
       {{left, 1}, {right, 2}},
       6400,
       2160,
       {{left, 2, {0, 0, 3840, 2160}}, {right, 2, {3840, 0, 6400, 1440}}}},
      {"mixed 2 and 1, the scale-2 screen first",
       {{right, 2}, {left, 1}},
       6400,
       2160,
       {{right, 2, {3840, 0, 6400, 1440}}, {left, 2, {0, 0, 3840, 2160}}}},
      {"mixed 1 and 2, each in its own pixels (wlroots)",
       {{left, 1}, {right, 2}},
       4480,
       1440,
       {{left, 1, left}, {right, 2, {1920, 0, 4480, 1440}}}},
      {"one screen at 2, the layout in pixels (GNOME's physical layout)",
       {{{0, 0, 2560, 1440}, 2}},
       2560,
       1440,
       {{{0, 0, 1280, 720}, 2, {0, 0, 2560, 1440}}}},
      {"mixed 1 and 2, the layout in pixels",
       {{left, 1}, {{1920, 0, 4480, 1440}, 2}},
       4480,
       1440,
       {{left, 1, left}, {{1920, 0, 3200, 720}, 2, {1920, 0, 4480, 1440}}}},
      {"mixed, a size no way gives", {{left, 1}, {right, 2}}, 4000, 1440, {}},
      {"one screen, a picture of another size", {{left, 1}}, 1920, 1200, {}},
      {"one screen at 2, a picture at 1.5", {{{0, 0, 1280, 720}, 2}}, 1920, 1080, {}},
      {"no screens", {}, 1920, 1080, {}},
      {"a screen without size", {{{0, 0, 0, 0}, 1}}, 1920, 1080, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<ScreenOutput> got = zol::desktopPictureOutputs(c.screens, c.width, c.height);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(str(got[i].logical), str(c.expected[i].logical)) << i;
      // The scale the picture was drawn at, which can differ from the screen's own: the scale-1
      // screen reports 2 in the 6400x2160 case.
      EXPECT_DOUBLE_EQ(got[i].scale, c.expected[i].scale) << i;
      EXPECT_EQ(str(got[i].picture), str(c.expected[i].picture)) << i;
    }
  }
}
