/*
 * Checks how a remembered screen rectangle is read from text, written back, tested against the
 * present outputs and kept in the settings file. The text form holds left, top, width and height,
 * while Rect holds four edges, so the conversion and its overflow are the main concern. Results
 * are compared through str, which turns a missing rectangle into "none". The file test runs its
 * steps in sequence on one ini file, each relying on what the one before left there.
 */
#include "capture/last_region.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "capture/capture_settings.h"
#include "test_support.h"

namespace zol {
namespace {

using Text = std::optional<std::string>;

// Gives failures a readable form: Rect{300, 200, 700, 500} becomes "300,200 400x300".
std::string str(const std::optional<Rect>& r) {
  if (!r) return "none";
  return std::to_string(r->left) + "," + std::to_string(r->top) + " " + std::to_string(r->width()) +
         "x" + std::to_string(r->height());
}

TEST(LastRegionText, ReadsFourIntegersAndRefusesGarbage) {
  struct Case {
    const char* what;
    LastRegionText text;
    std::optional<Rect> expected;
  };
  const Text none;
  // Text gives sizes, Rect gives edges: left 300 and width 400 make the right edge 700. One
  // missing or malformed value refuses the whole rectangle. The sum is checked as well as the
  // parts: 2147483000 + 1000 is beyond 2147483647, though each fits by itself, whereas 0 +
  // 2147483647 is just accepted.
  const Case cases[] = {
      {"a rectangle", {"300", "200", "400", "300"}, Rect{300, 200, 700, 500}},
      {"left of and above the origin", {"-1920", "-40", "1920", "1080"}, Rect{-1920, -40, 0, 1040}},
      {"spaces and a sign, as the other keys read",
       {" 10 ", "+20", "30", "40"},
       Rect{10, 20, 40, 60}},
      {"one pixel", {"0", "0", "1", "1"}, Rect{0, 0, 1, 1}},
      {"the largest that fits",
       {"0", "0", "2147483647", "2147483647"},
       Rect{0, 0, 2147483647, 2147483647}},
      {"no left", {none, "200", "400", "300"}, std::nullopt},
      {"no top", {"300", none, "400", "300"}, std::nullopt},
      {"no width", {"300", "200", none, "300"}, std::nullopt},
      {"no height", {"300", "200", "400", none}, std::nullopt},
      {"no keys at all", {}, std::nullopt},
      {"empty", {"", "200", "400", "300"}, std::nullopt},
      {"a word", {"300", "top", "400", "300"}, std::nullopt},
      {"a number with a tail", {"300", "200", "400px", "300"}, std::nullopt},
      {"a fraction", {"300", "200", "400", "300.5"}, std::nullopt},
      {"zero width", {"300", "200", "0", "300"}, std::nullopt},
      {"zero height", {"300", "200", "400", "0"}, std::nullopt},
      {"negative width", {"300", "200", "-400", "300"}, std::nullopt},
      {"negative height", {"300", "200", "400", "-1"}, std::nullopt},
      {"a value beyond 32 bits", {"300", "99999999999", "400", "300"}, std::nullopt},
      {"the right edge beyond 32 bits", {"2147483000", "0", "1000", "10"}, std::nullopt},
      {"the bottom edge beyond 32 bits", {"0", "2147483647", "10", "1"}, std::nullopt},
      {"hexadecimal read as negative", {"0", "0", "0xFFFFFFFF", "10"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(str(parseLastRegion(c.text)), str(c.expected));
  }
}

TEST(LastRegionText, WrittenValuesReadBack) {
  // Covers an ordinary rectangle, negative edges with a right edge of zero, and a single pixel.
  for (const Rect r : {Rect{300, 200, 700, 500}, Rect{-1920, -40, 0, 1040}, Rect{5, 6, 6, 7}}) {
    SCOPED_TRACE(str(r));
    const LastRegionText text = lastRegionText(r);
    EXPECT_EQ(str(parseLastRegion(text)), str(r));
  }
  const LastRegionText text = lastRegionText(Rect{300, 200, 700, 500});
  // The round trip would also succeed if both directions stored the right and bottom edges, so the
  // written form is pinned down separately.
  EXPECT_EQ(std::vector<Text>({text.left, text.top, text.width, text.height}),
            std::vector<Text>({"300", "200", "400", "300"}));
}

// Puts the same rectangle into both rectangle members, whatever the scale.
ScreenOutput output(Rect logical, double scale = 1) { return {logical, scale, logical}; }

TEST(LastRegionFit, OnlyARectangleWhollyOnTheOutputsFits) {
  const std::vector<ScreenOutput> one{output({0, 0, 1920, 1080})};
  // Side by side, the right one shorter and at scale 2: a gap below it.
  const std::vector<ScreenOutput> two{output({0, 0, 1920, 1080}), output({1920, 0, 2880, 540}, 2)};
  // Mirrored (the same place twice) and overlapping.
  const std::vector<ScreenOutput> overlapping{output({0, 0, 1000, 800}), output({0, 0, 1000, 800}),
                                              output({600, 200, 1600, 1000})};
  // Left of and above the origin.
  const std::vector<ScreenOutput> negative{output({-1280, -200, 0, 824}),
                                           output({0, 0, 1920, 1080})};
  struct Case {
    const char* what;
    Rect region;
    // A reference, so the output lists above have to outlive the cases.
    const std::vector<ScreenOutput>& outputs;
    bool fits;
  };
  const std::vector<ScreenOutput> noOutputs;
  // Coverage is judged over the union of the outputs. The region 1800..2000 by 100..600 fails
  // because 1920..2000 by 540..600 lies on neither screen. In the overlapping set, 100,100 to
  // 1500,900 leaves the strip x 1000..1500, y 100..200 bare, although adding up the shared areas
  // (3 * 630000) would exceed the region's 1120000; overlaps must not be counted twice.
  const Case cases[] = {
      {"inside one output", {300, 200, 700, 500}, one, true},
      {"the whole output", {0, 0, 1920, 1080}, one, true},
      {"one pixel past the right", {300, 200, 1921, 500}, one, false},
      {"one pixel past the bottom", {300, 200, 700, 1081}, one, false},
      {"above the top", {300, -1, 700, 500}, one, false},
      {"wholly outside", {2000, 0, 2100, 100}, one, false},
      {"no area", {300, 200, 300, 500}, one, false},
      {"inverted", {700, 500, 300, 200}, one, false},
      {"no outputs", {0, 0, 10, 10}, noOutputs, false},
      {"across two outputs", {1800, 100, 2000, 500}, two, true},
      {"across two, into the gap below the shorter", {1800, 100, 2000, 600}, two, false},
      {"in the gap alone", {2000, 600, 2100, 700}, two, false},
      {"on the second output alone", {1920, 0, 2880, 540}, two, true},
      {"over overlapping outputs", {100, 100, 1500, 900}, overlapping, false},
      {"within overlapping outputs", {100, 200, 1500, 800}, overlapping, true},
      {"across the origin", {-100, 10, 100, 800}, negative, true},
      {"above the right output", {-100, -100, 100, 10}, negative, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fitsOutputs(c.region, c.outputs), c.fits);
  }
}

// The four keys sit beside the settings' keys and leave them alone; garbage in them, or no
// file, is no last region.
TEST(LastRegionFile, KeptBesideTheSettingsKeys) {
  test::TempDir dir;
  const std::string ini = dir.file("zerid.ini");
  EXPECT_EQ(str(loadLastRegion(ini)), "none");
  CaptureSettings s;
  s.filekind = 1;
  ASSERT_TRUE(saveIni(ini, s));
  EXPECT_EQ(str(loadLastRegion(ini)), "none");  // a file of before: no last region
  ASSERT_TRUE(saveLastRegion(ini, Rect{-10, 20, 390, 320}));
  // Comparing the whole text fixes the key order too. Width is 390 - (-10) = 400 and height 320 -
  // 20 = 300.
  EXPECT_EQ(test::readFile(ini),
            "[zerid]\nsall=0\nsw=0\nsreverse=0\nsclip=0\nshalf=0\nprintfile=0\nfilekind=1\nsr=0\n"
            "regionleft=-10\nregiontop=20\nregionwidth=400\nregionheight=300\n");
  EXPECT_EQ(str(loadLastRegion(ini)), "-10,20 400x300");
  CaptureSettings back;
  // The settings reader has to pass over the four region keys and still return equal settings.
  ASSERT_TRUE(loadIni(ini, back));
  EXPECT_EQ(back, s);
  s.sr = 2;
  // Saving settings rewrites the same file, and the region must come through that.
  ASSERT_TRUE(saveIni(ini, s));
  EXPECT_EQ(str(loadLastRegion(ini)), "-10,20 400x300");

  // Three good keys do not make up for one bad one.
  test::writeFile(ini, "[zerid]\nregionleft=1\nregiontop=x\nregionwidth=5\nregionheight=5\n");
  EXPECT_EQ(str(loadLastRegion(ini)), "none");
  // A read-only file stays as it is.
  ASSERT_TRUE(saveLastRegion(ini, Rect{1, 2, 3, 4}));
  ::chmod(ini.c_str(), 0444);
  // The refusal is reported as false, and the values stored before it can still be read: edges 1,
  // 2, 3, 4 give 2x2.
  EXPECT_FALSE(saveLastRegion(ini, Rect{5, 6, 7, 8}));
  EXPECT_EQ(str(loadLastRegion(ini)), "1,2 2x2");
}

}  // namespace
}  // namespace zol
