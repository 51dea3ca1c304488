/*
 * Covers choosing a part of the screen, from the mouse or keyboard to the pixels cut out. A
 * selection is made in logical desktop coordinates, split into one part for each output it
 * touches, converted to that output's pixels, and the parts are then assembled into one picture.
 * Rectangles are half-open throughout: the right and bottom edges lie just outside. Outputs may
 * differ in scale, so most cases use two neighbours with scales 2 and 1.
 */
#include "capture/region.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zol {
namespace {

// Gives "left,top WIDTHxHEIGHT", which fixes all four edges and makes a failed comparison
// readable.
std::string str(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

// Whichever corner the drag starts from, the edges come out sorted. The larger coordinate is
// exclusive: a drag from 300 to 700 is 400 wide.
TEST(RegionSelection, ADragRunsFromThePressUpToButNotIncludingTheRelease) {
  struct Case {
    const char* what;
    Point press, release;
    Rect expected;
  };
  const Case cases[] = {
      {"down right", {300, 200}, {700, 500}, {300, 200, 700, 500}},
      {"up left", {700, 500}, {300, 200}, {300, 200, 700, 500}},
      {"down left", {700, 200}, {300, 500}, {300, 200, 700, 500}},
      {"up right", {300, 500}, {700, 200}, {300, 200, 700, 500}},
      {"negative coordinates", {-20, -10}, {5, 6}, {-20, -10, 5, 6}},
      {"no move", {40, 40}, {40, 40}, {40, 40, 40, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(str(dragSelection(c.press, c.release)), str(c.expected));
  }
}

// One missing dimension is enough: 50 x 0 is a click, while 1 x 1 is already a region.
TEST(RegionSelection, NoWidthOrNoHeightIsAClick) {
  EXPECT_TRUE(isClick(Rect{40, 40, 40, 40}));
  EXPECT_TRUE(isClick(Rect{40, 40, 90, 40}));
  EXPECT_TRUE(isClick(Rect{40, 40, 40, 90}));
  EXPECT_FALSE(isClick(Rect{40, 40, 41, 41}));
}

// Without a list of outputs the whole picture stands in as a single output. Once the grab names
// one, that one is used, even if it does not cover the picture.
TEST(RegionOutputs, AGrabThatNamesNoneIsOneOutputAtScaleOne) {
  ScreenGrab grab{Bitmap24(30, 20), Rect{0, 0, 30, 20}};
  auto outputs = outputsOf(grab);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(str(outputs[0].logical), "0,0 30x20");
  EXPECT_EQ(str(outputs[0].picture), "0,0 30x20");
  EXPECT_EQ(outputs[0].scale, 1);
  grab.outputs = {{Rect{5, 5, 10, 10}, 2, Rect{0, 0, 10, 10}}};
  outputs = outputsOf(grab);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].scale, 2);
}

// A scale-2 output of 100 x 50 beside a scale-1 one of 100 x 80: the picture is 300 x 100,
// white below the second output (rows 80 to 99 of columns 200 to 299).
const std::vector<ScreenOutput> kMixed = {
    {Rect{0, 0, 100, 50}, 2, Rect{0, 0, 200, 100}},
    {Rect{100, 0, 200, 80}, 1, Rect{200, 0, 300, 80}},
};

// Each part is the selection clipped to an output's logical rectangle, moved to that output's
// origin, multiplied by its scale and moved to its place in the picture. For 90..110 across both
// outputs, the first keeps 90..100, giving pixels 180..200, and the second keeps 100..110, giving
// 200..210. An output that the selection misses adds no part.
TEST(RegionParts, EachOutputsPartInItsOwnPixels) {
  const std::vector<ScreenOutput> one = {{Rect{0, 0, 1000, 800}, 1, Rect{0, 0, 1000, 800}}};
  // A logical origin of -100 moves x = 0 to picture column 100.
  const std::vector<ScreenOutput> offset = {{Rect{-100, 0, 900, 600}, 1, Rect{0, 0, 1000, 600}}};
  // Edges are rounded separately, halves upward: 1 * 1.5 = 1.5 becomes 2 and 3 * 1.5 = 4.5 becomes
  // 5, so the part is 3 pixels wide.
  const std::vector<ScreenOutput> fractional = {{Rect{0, 0, 100, 100}, 1.5, Rect{0, 0, 150, 150}}};
  struct Case {
    const char* what;
    std::vector<ScreenOutput> outputs;
    Rect selection;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"one output at scale 1", one, {300, 200, 700, 500}, {"300,200 400x300"}},
      {"desktop origin left of 0", offset, {0, 0, 10, 10}, {"100,0 10x10"}},
      {"clipped at the desktop's edge", one, {900, 700, 1100, 900}, {"900,700 100x100"}},
      {"beyond every output", one, {1000, 0, 1100, 50}, {}},
      {"inside the scale-2 output", kMixed, {10, 5, 30, 15}, {"20,10 40x20"}},
      {"inside the scale-1 output", kMixed, {110, 5, 130, 15}, {"210,5 20x10"}},
      {"across scale 2 and scale 1", kMixed, {90, 10, 110, 20}, {"180,20 20x20", "200,10 10x10"}},
      {"over the white below the second",
       kMixed,
       {95, 40, 105, 90},
       {"190,80 10x20", "200,40 5x40"}},
      {"each edge rounded on its own", fractional, {1, 1, 3, 3}, {"2,2 3x3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got;
    for (const Rect& r : regionParts(c.selection, c.outputs)) got.push_back(str(r));
    EXPECT_EQ(got, c.parts);
  }
}

// Pixel (x, y) of the desktop picture is (x, y, 7) as r, g, b; `white` lists white areas.
Bitmap24 desktopPicture(int w, int h, const std::vector<Rect>& white) {
  Bitmap24 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool isWhite = false;
      for (const Rect& r : white)
        isWhite = isWhite || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      // The casts wrap above 255, so column 256 has the same red as column 0. The selections cut
      // below end before column 210, where each column still has its own value.
      if (!isWhite) b.setPixel(x, y, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7);
    }
  return b;
}

// Pixels are stored as blue, green, red, three bytes each, so the order is turned round here. The
// values are widened to int so that they print as numbers.
std::array<int, 3> rgb(const Bitmap24& b, int x, int y) {
  const std::uint8_t* p = b.row(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

// The picture is as large as the smallest rectangle round all parts. For the parts 180,20 20x20
// and 200,10 10x10 that is 180,10 to 210,40, or 30 x 30 pixels, and the corners that no part
// covers must be white even where the desktop has colour.
TEST(RegionCut, ThePartsAtTheirPlacesInTheSmallestRectangleWhiteElsewhere) {
  const Bitmap24 desktop = desktopPicture(300, 100, {Rect{200, 80, 300, 100}});
  struct Case {
    const char* what;
    Rect selection;
    Rect bounds;  // in the desktop picture
  };
  const Case cases[] = {
      {"inside the scale-2 output", {10, 5, 30, 15}, {20, 10, 60, 30}},
      {"across scale 2 and scale 1", {90, 10, 110, 20}, {180, 10, 210, 40}},
      {"over the white below the second", {95, 40, 105, 90}, {190, 40, 205, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Rect> parts = regionParts(c.selection, kMixed);
    const Bitmap24 cut = cutRegion(desktop, parts);
    // The size must match before the loop runs, since the loop takes its range from the cut and
    // its expected colours from the bounds.
    ASSERT_EQ(str(Rect{0, 0, cut.width(), cut.height()}),
              str(Rect{0, 0, c.bounds.width(), c.bounds.height()}));
    for (int y = 0; y < cut.height(); ++y)
      for (int x = 0; x < cut.width(); ++x) {
        const int dx = c.bounds.left + x, dy = c.bounds.top + y;
        bool inPart = false;
        for (const Rect& p : parts)
          inPart = inPart || (dx >= p.left && dx < p.right && dy >= p.top && dy < p.bottom);
        const std::array<int, 3> expected =
            inPart ? rgb(desktop, dx, dy) : std::array<int, 3>{255, 255, 255};
        // Stops at the first wrong pixel instead of reporting every one that follows.
        ASSERT_EQ(rgb(cut, x, y), expected) << "at " << x << "," << y;
      }
  }
  // The parts of the selection across both outputs keep their pixels 1:1: the scale-2 part's
  // first pixel is desktop pixel 180,20, the scale-1 part's 200,10.
  const Bitmap24 across = cutRegion(desktop, regionParts({90, 10, 110, 20}, kMixed));
  EXPECT_EQ(rgb(across, 0, 10), (std::array<int, 3>{180, 20, 7}));
  EXPECT_EQ(rgb(across, 20, 0), (std::array<int, 3>{200, 10, 7}));
  // Desktop pixel 180,10 is coloured but lies above the scale-2 part, so white here shows that
  // only the parts are copied and not their bounding rectangle.
  EXPECT_EQ(rgb(across, 0, 0), (std::array<int, 3>{255, 255, 255}));
}

// Parts are clipped to the picture: one wholly outside the 10 x 10 bitmap leaves nothing, just
// like a part without width.
TEST(RegionCut, NoPartWithAreaIsNoPicture) {
  const Bitmap24 desktop(10, 10);
  EXPECT_TRUE(cutRegion(desktop, {}).empty());
  EXPECT_TRUE(cutRegion(desktop, {Rect{20, 20, 30, 30}}).empty());
  EXPECT_TRUE(cutRegion(desktop, {Rect{2, 2, 2, 5}}).empty());
}

// The list is searched from its end, where the topmost window is. Edges are half-open, so x = 80
// is outside a window that ends at 80, and a window without area contains no point and cannot hide
// the ones below.
TEST(RegionClick, TheTopmostWindowUnderThePointElseTheOutput) {
  // Bottom to top: a large window, a small one over it, a window without area on top.
  const std::vector<Rect> frames = {{10, 10, 80, 60}, {30, 20, 50, 40}, {0, 0, 0, 0}};
  const std::vector<ScreenOutput> outputs = {{Rect{0, 0, 100, 70}, 1, Rect{0, 0, 100, 70}},
                                             {Rect{100, 0, 200, 70}, 1, Rect{100, 0, 200, 70}}};
  struct Case {
    const char* what;
    Point at;
    std::optional<Rect> expected;
  };
  const Case cases[] = {
      {"the small window on top", {35, 25}, Rect{30, 20, 50, 40}},
      {"the large window beside it", {15, 15}, Rect{10, 10, 80, 60}},
      {"a window's right edge is outside it", {80, 30}, Rect{0, 0, 100, 70}},
      {"the first output, no window", {5, 5}, Rect{0, 0, 100, 70}},
      {"the second output", {150, 5}, Rect{100, 0, 200, 70}},
      {"no output", {250, 5}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = clickSelection(c.at, frames, outputs);
    // Must stop on a mismatch, because the comparison below dereferences both optionals.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(str(*got), str(*c.expected));
    }
  }
  // The fallback to the output belongs to clickSelection; windowAt alone reports nothing for a
  // point outside all windows.
  EXPECT_FALSE(windowAt({5, 5}, frames));
}

// Drives the selector through short scripts and checks its state, selection and pointer at the
// end. A press, Enter or Space starts a selection at the pointer. Enter or Space ends either kind,
// but a release ends only one begun by a press. Cancelling clears the selection, keeps the pointer
// and makes later input ineffective.
TEST(RegionSelectorStates, MouseAndKeyboard) {
  using S = RegionSelector::State;
  using K = RegionSelector::Key;
  // One step: a pointer move, a press, a release (at a point), or a key (with Shift or not).
  struct Step {
    char what;  // 'm', 'p', 'r', 'k'
    Point at{};
    K key = K::Other;
    bool shift = false;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    S state;
    Rect selection;
    Point pointer;
  };
  const Case cases[] = {
      {"a drag captures at the release",
       {{'m', {300, 200}}, {'p', {300, 200}}, {'m', {500, 300}}, {'r', {700, 500}}},
       S::Done,
       {300, 200, 700, 500},
       {700, 500}},
      {"a drag up and left",
       {{'p', {700, 500}}, {'r', {300, 200}}},
       S::Done,
       {300, 200, 700, 500},
       {300, 200}},
      {"a click", {{'p', {40, 40}}, {'r', {40, 40}}}, S::Done, {40, 40, 40, 40}, {40, 40}},
      {"Esc while idle", {{'k', {}, K::Escape}}, S::Cancelled, {}, {100, 100}},
      {"Esc while dragging",
       {{'p', {10, 10}}, {'m', {50, 50}}, {'k', {}, K::Escape}},
       S::Cancelled,
       {},
       {50, 50}},
      {"nothing after Esc",
       {{'k', {}, K::Escape}, {'p', {1, 1}}, {'r', {9, 9}}},
       S::Cancelled,
       {},
       {100, 100}},
      {"arrows move by one, ten with Shift",
       {{'k', {}, K::Left}, {'k', {}, K::Up, true}, {'k', {}, K::Right, true}, {'k', {}, K::Down}},
       S::Idle,
       {},
       {109, 91}},
      {"Enter starts and ends from the keyboard",
       {{'k', {}, K::Enter},
        {'k', {}, K::Right, true},
        {'k', {}, K::Right},
        {'k', {}, K::Down, true},
        {'k', {}, K::Enter}},
       S::Done,
       {100, 100, 111, 110},
       {111, 110}},
      {"Space does the same",
       {{'k', {}, K::Space}, {'k', {}, K::Left}, {'k', {}, K::Space}},
       S::Done,
       {99, 100, 100, 100},
       {99, 100}},
      {"Enter ends a drag",
       {{'p', {10, 10}}, {'m', {30, 20}}, {'k', {}, K::Enter}},
       S::Done,
       {10, 10, 30, 20},
       {30, 20}},
      {"a release ends no keyboard selection",
       {{'k', {}, K::Enter}, {'m', {120, 130}}, {'r', {120, 130}}},
       S::Selecting,
       {100, 100, 120, 130},
       {120, 130}},
      {"a release without a press", {{'r', {5, 5}}}, S::Idle, {}, {100, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Keyboard cases start from this point. The arrow case goes left 1, up 10, right 10 and down
    // 1: from 100,100 to 99,100, then 99,90, 109,90 and 109,91.
    RegionSelector s({100, 100});
    for (const Step& step : c.steps) {
      if (step.what == 'm') s.pointerMoved(step.at);
      if (step.what == 'p') s.pressed(step.at);
      if (step.what == 'r') s.released(step.at);
      if (step.what == 'k') s.key(step.key, step.shift);
    }
    EXPECT_EQ(s.state(), c.state);
    EXPECT_EQ(str(s.selection()), str(c.selection));
    EXPECT_EQ(s.pointer().x, c.pointer.x);
    EXPECT_EQ(s.pointer().y, c.pointer.y);
  }
  // The return value tells whether the selector used the key, so that others can be passed over.
  RegionSelector s({0, 0});
  EXPECT_FALSE(s.key(K::Other, false));
  EXPECT_TRUE(s.key(K::Left, false));
}

}  // namespace
}  // namespace zol
