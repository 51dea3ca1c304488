/*
 * Checks the pixel arithmetic of screen capture on made-up data, with no display needed: trimming
 * shadows, clipping rectangles, cutting a read into bands of rows, and converting raw image
 * buffers into 24-bit pictures. The conversion tests share one method: paint a buffer whose
 * colours follow from the pixel's position, fill its padding with a stray value, convert it, then
 * compare every pixel of the result, those outside the copied part too. That way a shift, a flip
 * or a stray write shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/screen/screen_math.h"

using zol::Bitmap24;
using zol::FrameExtents;
using zol::Rect;
using zol::ZPixmapLayout;

namespace {
std::tuple<int, int, int, int> t(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
}  // namespace

TEST(VisibleFrame, ShadowIsRemovedWhereTheClientIsTheFrame) {
  struct Case {
    const char* what;
    Rect frame, client;
    // The fields run left, right, top, bottom: {20, 20, 15, 25} takes 15 off the top and 25 off
    // the bottom in the second case.
    FrameExtents shadow;
    Rect expected;
  };
  // Each side is judged on its own: the shadow comes off only where the client's edge lies on the
  // frame's. In the fourth case only the bottoms meet, so 380 - 6 = 374 and the other sides stay.
  // A shadow wider than the window is subtracted all the same: left becomes 20 and right 10, so
  // the edges can cross.
  const Case kCases[] = {
      {"no shadow, decorated", {100, 50, 520, 380}, {105, 75, 515, 375}, {}, {100, 50, 520, 380}},
      {"client-side decorated, undecorated by the WM",
       {100, 50, 540, 400},
       {100, 50, 540, 400},
       {20, 20, 15, 25},
       {120, 65, 520, 375}},
      {"not reparented (frame is the client)",
       {0, 0, 300, 200},
       {0, 0, 300, 200},
       {10, 10, 10, 10},
       {10, 10, 290, 190}},
      {"decorated frame keeps its border; shadow only below",
       {100, 50, 520, 380},
       {105, 75, 515, 380},
       {4, 4, 4, 6},
       {100, 50, 520, 374}},
      {"shadow larger than the window",
       {0, 0, 30, 30},
       {0, 0, 30, 30},
       {20, 20, 20, 20},
       {20, 20, 10, 10}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(t(zol::visibleFrame(c.frame, c.client, c.shadow)), t(c.expected));
  }
}

TEST(Intersect, OverlapOrNothing) {
  const Rect screen{0, 0, 1920, 1080};
  struct Case {
    Rect r;
    bool overlaps;
    Rect expected;
  };
  // Right and bottom edges are exclusive, so a rectangle that starts at 1920 or ends at 0 only
  // touches the screen and yields no value rather than an empty rectangle.
  const Case kCases[] = {
      {{10, 10, 20, 20}, true, {10, 10, 20, 20}},
      {{-50, -20, 100, 80}, true, {0, 0, 100, 80}},
      {{1900, 1000, 2000, 1200}, true, {1900, 1000, 1920, 1080}},
      {{1920, 0, 2000, 10}, false, {}},
      {{-10, -10, 0, 0}, false, {}},
      {{-10, -10, 3000, 3000}, true, {0, 0, 1920, 1080}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.r.left << "," << c.r.top);
    const auto r = zol::intersect(c.r, screen);
    ASSERT_EQ(r.has_value(), c.overlaps);
    if (r) {
      EXPECT_EQ(t(*r), t(c.expected));
    }
  }
}

namespace {

// A Z-format image whose pixel (x, y) has red x*10, green y*20, blue 7, in the layout.
std::vector<std::uint8_t> makeImage(const ZPixmapLayout& l, int w, int h) {
  // The fill of 0xEE stays in the row padding, so a reader that ignores the stride picks up wrong
  // colours.
  std::vector<std::uint8_t> img(l.stride * h, 0xEE);
  const int bytes = l.bitsPerPixel / 8;
  // Packs an 8-bit channel into the bits of its mask. The mask must not be 0, or the search for
  // its lowest bit finds nothing to stop at.
  auto put = [&](std::uint32_t mask, std::uint32_t v8) {
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    // The largest value the channel can hold; the line below scales to it and rounds. With mask
    // 0xF800 the shift is 11 and the maximum 31, so 40 becomes (40 * 31 + 127) / 255 = 5, stored
    // as 0x2800.
    const std::uint32_t max = mask >> shift;
    return ((v8 * max + 127) / 255) << shift;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px =
          put(l.redMask, x * 10) | put(l.greenMask, y * 20) | put(l.blueMask, 7);
      std::uint8_t* p = img.data() + l.stride * y + bytes * x;
      for (int i = 0; i < bytes; ++i) {
        // Byte 0 gets the highest bits on a big-endian server and the lowest otherwise: at 32 bits
        // the first shift is 24 or 0.
        const int shift = l.msbFirst ? 8 * (bytes - 1 - i) : 8 * i;
        p[i] = static_cast<std::uint8_t>(px >> shift);
      }
    }
  return img;
}

}  // namespace

TEST(CopyZPixmap, ReadsTheServerLayoutsIntoBgrRows) {
  struct Case {
    const char* what;
    ZPixmapLayout layout;
    // How far a channel may be off: 5 bits step by about 8, so packing can lose about 4.
    int tolerance;
  };
  const Case kCases[] = {
      {"depth 24/32, B,G,R,X bytes", {32, false, 0xFF0000, 0xFF00, 0xFF, 0}, 0},
      {"32 bpp big-endian server", {32, true, 0xFF0000, 0xFF00, 0xFF, 0}, 0},
      {"32 bpp, red and blue swapped", {32, false, 0xFF, 0xFF00, 0xFF0000, 0}, 0},
      {"24 bpp packed", {24, false, 0xFF0000, 0xFF00, 0xFF, 0}, 0},
      {"depth 16 (5-6-5)", {16, false, 0xF800, 0x07E0, 0x001F, 0}, 5},
  };
  for (auto c : kCases) {
    SCOPED_TRACE(c.what);
    const int w = 5, h = 3;
    // Rows are rounded up to 32 bits, then given 4 bytes more: 5 pixels at 24 bits are 120 bits, 4
    // words or 16 bytes, so the stride is 20 while the pixels take 15.
    c.layout.stride = ((w * c.layout.bitsPerPixel + 31) / 32) * 4 + 4;  // padded rows
    const auto img = makeImage(c.layout, w, h);
    // Larger than the 5x3 image, which goes to 2,1, so that a border on each side must stay white.
    Bitmap24 bmp(9, 6);
    ASSERT_TRUE(zol::copyZPixmap(img.data(), c.layout, w, h, bmp, 2, 1));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x) {
        const std::uint8_t* p = bmp.row(y) + 3 * x;
        const bool inside = x >= 2 && x < 2 + w && y >= 1 && y < 1 + h;
        const int r = inside ? (x - 2) * 10 : 255, g = inside ? (y - 1) * 20 : 255,
                  b = inside ? 7 : 255;
        EXPECT_NEAR(p[2], r, c.tolerance) << x << "," << y;
        EXPECT_NEAR(p[1], g, c.tolerance) << x << "," << y;
        EXPECT_NEAR(p[0], b, c.tolerance) << x << "," << y;
      }
  }
}

TEST(CopyZPixmap, RefusesLayoutsItCannotRead) {
  struct Case {
    const char* what;
    ZPixmapLayout layout;
  };
  // The last stride is 12 bytes where 4 pixels need 16; reading by it would take pixels from the
  // next row.
  const Case kCases[] = {
      {"8 bpp palette", {8, false, 0, 0, 0, 16}},
      {"no colour masks", {32, false, 0, 0, 0, 64}},
      {"stride shorter than a row", {32, false, 0xFF0000, 0xFF00, 0xFF, 12}},
  };
  // Zeroed, so that a copy would turn the white first byte checked below to 0; 256 bytes cover the
  // largest case, 4 rows of 64.
  const std::vector<std::uint8_t> img(256, 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Bitmap24 bmp(4, 4);
    EXPECT_FALSE(zol::copyZPixmap(img.data(), c.layout, 4, 4, bmp, 0, 0));
    EXPECT_EQ(bmp.row(0)[0], 0xFF) << "nothing written";
  }
}

// The bands an X11 read asks for and converts: as many rows as fit the band's bytes, the
// last band shorter where the height is no whole number of bands, every row read once and
// none past the picture's end.
TEST(RowBands, CoverThePictureOnceAndEndAtItsLastRow) {
  constexpr std::size_t kGetImage = 256 * 1024, kShmSlot = 512 * 1024;
  struct Case {
    const char* what;
    int height;
    std::size_t stride, bandBytes;
    int rowsPerBand, count, lastRows;
  };
  // A 1920-pixel row is 7680 bytes, and 524288 / 7680 is 68 whole rows; 1080 = 15 * 68 + 60 makes
  // 16 bands, the last of 60. Rows per band are held between 1 and the height: 67 rows stay one
  // band of 67, and a row longer than a band still gets a band of its own.
  const Case kCases[] = {
      {"1080p through shared memory", 1080, 1920 * 4, kShmSlot, 68, 16, 60},
      {"1080p through GetImage", 1080, 1920 * 4, kGetImage, 34, 32, 26},
      {"an 800x600 window", 600, 800 * 4, kShmSlot, 163, 4, 111},
      {"4K", 2160, 3840 * 4, kShmSlot, 34, 64, 18},
      {"a whole number of bands", 136, 1920 * 4, kShmSlot, 68, 2, 68},
      {"one row", 1, 1920 * 4, kShmSlot, 1, 1, 1},
      {"a band less one row", 67, 1920 * 4, kShmSlot, 67, 1, 67},
      {"a band and one row", 69, 1920 * 4, kShmSlot, 68, 2, 1},
      {"a row longer than a band", 3, kGetImage + 4, kGetImage, 1, 3, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const zol::RowBands bands = zol::rowBands(c.height, c.stride, c.bandBytes);
    EXPECT_EQ(bands.rowsPerBand, c.rowsPerBand);
    EXPECT_EQ(bands.count(), c.count);
    int next = 0;
    for (int n = 0; n < bands.count(); ++n) {
      const zol::RowBands::Band b = bands.band(n);
      EXPECT_EQ(b.top, next) << "band " << n << " does not start where the one before ended";
      EXPECT_GT(b.rows, 0) << "band " << n;
      // The larger of the two, because a single row may exceed the band size and has to be read
      // whole.
      EXPECT_LE(static_cast<std::size_t>(b.rows) * c.stride, std::max(c.bandBytes, c.stride))
          << "band " << n << " is larger than a band";
      EXPECT_LE(b.top + b.rows, c.height) << "band " << n << " reaches past the picture";
      next = b.top + b.rows;
    }
    EXPECT_EQ(next, c.height) << "the bands do not add up to the picture's height";
    // Without this guard a count of 0 would ask for band -1.
    if (bands.count() > 0) {
      EXPECT_EQ(bands.band(bands.count() - 1).rows, c.lastRows);
    }
  }
}

// A compositor's frame into the picture: each shm layout, top row first or y-inverted, the
// frame placed in the desktop and cut by the region asked for.
TEST(CopyCompositorFrame, EachLayoutAndRowOrderLandsWhereTheFrameLies) {
  // First character in the lowest byte: 'X', 'B', '2', '4' gives 0x34324258.
  constexpr auto fourcc = [](char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 |
           static_cast<std::uint32_t>(c) << 16 | static_cast<std::uint32_t>(d) << 24;
  };
  struct Format {
    const char* what;
    std::uint32_t code;
  };
  const Format kFormats[] = {
      {"XRGB8888", 1},
      {"ARGB8888", 0},
      {"XBGR8888", fourcc('X', 'B', '2', '4')},
      {"ABGR8888", fourcc('A', 'B', '2', '4')},
      {"RGB888", fourcc('R', 'G', '2', '4')},
      {"BGR888", fourcc('B', 'G', '2', '4')},
  };
  struct Cut {
    const char* what;
    Rect region;
  };
  const Rect place{10, 20, 16, 23};  // a 6x3 frame
  // Regions in desktop coordinates. The third starts at 12,21, so its first pixel is the frame's
  // (2, 1), and it runs past the frame on the right and below.
  const Cut kCuts[] = {
      {"the frame itself", place},
      {"the desktop around it", {0, 0, 20, 30}},
      {"its lower right part", {12, 21, 30, 30}},
      {"a row in the middle", {10, 21, 16, 22}},
  };
  const int w = place.width(), h = place.height();
  // The colour of the frame's pixel (x, y) as it looks on the screen (y counted from the top).
  const auto colour = [](int x, int y) {
    // Red depends on x alone and green on y alone, so no two pixels of the frame look alike.
    return std::tuple<int, int, int>{10 * x + 1, 20 * y + 2, x + 7 * y + 3};
  };
  for (const Format& f : kFormats) {
    const auto layout = zol::shmPixelLayout(f.code);
    ASSERT_TRUE(layout) << f.what;
    for (const bool inverted : {false, true}) {
      const std::size_t stride = static_cast<std::size_t>(w * layout->bytes + 5);  // padded rows
      std::vector<std::uint8_t> pixels(stride * h, 0xEE);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const auto [r, g, b] = colour(x, y);
          // An inverted frame stores the bottom row first, so screen row 0 goes to buffer row h -
          // 1; the picture expected is the same either way.
          std::uint8_t* p = pixels.data() + stride * (inverted ? h - 1 - y : y) + layout->bytes * x;
          p[layout->red] = static_cast<std::uint8_t>(r);
          p[layout->green] = static_cast<std::uint8_t>(g);
          p[layout->blue] = static_cast<std::uint8_t>(b);
        }
      for (const Cut& c : kCuts) {
        SCOPED_TRACE(std::string(f.what) + (inverted ? ", y-inverted, " : ", ") + c.what);
        // Sized by the region, so the region's top left is pixel 0,0 here and what lies outside
        // the frame has to stay white.
        Bitmap24 into(c.region.width(), c.region.height());
        zol::copyCompositorFrame({pixels.data(), stride, *layout, inverted}, place, c.region, into);
        for (int y = c.region.top; y < c.region.bottom; ++y)
          for (int x = c.region.left; x < c.region.right; ++x) {
            const bool inside =
                x >= place.left && x < place.right && y >= place.top && y < place.bottom;
            const auto expected = inside ? colour(x - place.left, y - place.top)
                                         : std::tuple<int, int, int>{255, 255, 255};
            const std::uint8_t* p = into.row(y - c.region.top) + 3 * (x - c.region.left);
            ASSERT_EQ((std::tuple<int, int, int>{p[2], p[1], p[0]}), expected)
                << "at " << x << "," << y;
          }
      }
    }
  }
  EXPECT_FALSE(zol::shmPixelLayout(fourcc('R', 'G', '1', '6')));  // RGB565: not read
}

// A turned or mirrored output: its frame of six labelled pixels
//   a b c
//   d e f
// as the user sees it for each output transform, y-inverted or not, whole and cut.
TEST(CopyCompositorFrame, TurnedAndMirroredOutputsAsTheUserSeesThem) {
  struct Case {
    const char* what;
    int transform;
    std::vector<std::string> shown;
  };
  // The values 0 to 7 are the transforms of a Wayland output. At 1 the picture is turned
  // clockwise: the left column a, d read upwards becomes the top row "da".
  const Case kCases[] = {
      {"normal", 0, {"abc", "def"}},      {"90", 1, {"da", "eb", "fc"}},
      {"180", 2, {"fed", "cba"}},         {"270", 3, {"cf", "be", "ad"}},
      {"flipped", 4, {"cba", "fed"}},     {"flipped 90", 5, {"ad", "be", "cf"}},
      {"flipped 180", 6, {"def", "abc"}}, {"flipped 270", 7, {"fc", "eb", "da"}},
  };
  const auto layout = zol::shmPixelLayout(1);  // XRGB8888
  ASSERT_TRUE(layout);
  const char kLabels[2][4] = {"abc", "def"};
  for (const bool inverted : {false, true}) {
    const std::size_t stride = 3 * 4 + 4;
    std::vector<std::uint8_t> pixels(stride * 2, 0xEE);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        std::uint8_t* p = pixels.data() + stride * (inverted ? 1 - y : y) + 4 * x;
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(kLabels[y][x]);
      }
    for (const Case& c : kCases) {
      // Taken from the expected rows, since a quarter turn makes the 3x2 buffer 2x3 on the screen.
      const int w = static_cast<int>(c.shown[0].size()), h = static_cast<int>(c.shown.size());
      const Rect place{5, 7, 5 + w, 7 + h};
      // The frame alone, the frame with white around it, and a region that leaves out the first
      // row and column as the user sees them, so the cut has to follow the turn.
      for (const Rect& region : {place, Rect{0, 0, 12, 12}, Rect{6, 8, 12, 12}}) {
        SCOPED_TRACE(std::string(c.what) + (inverted ? ", y-inverted" : "") + ", region " +
                     std::to_string(region.left) + "," + std::to_string(region.top));
        Bitmap24 into(region.width(), region.height());
        zol::copyCompositorFrame({pixels.data(), stride, *layout, inverted, c.transform}, place,
                                 region, into);
        for (int y = region.top; y < region.bottom; ++y)
          for (int x = region.left; x < region.right; ++x) {
            const bool inside =
                x >= place.left && x < place.right && y >= place.top && y < place.bottom;
            const int expected = inside ? c.shown[y - place.top][x - place.left] : 255;
            const std::uint8_t* p = into.row(y - region.top) + 3 * (x - region.left);
            ASSERT_EQ((std::tuple<int, int, int>{p[0], p[1], p[2]}),
                      (std::tuple<int, int, int>{expected, expected, expected}))
                << "at " << x << "," << y;
          }
      }
    }
  }
}

// A window's own buffer is laid over its surface or its whole frame only where it has that
// size on both sides: mid-resize one side may already be the new one, and a buffer read with
// the other's rows comes out skewed and read past its end.
TEST(OwnBufferPlace, BothSidesFitOrNone) {
  // Sizes 400x300 and 420x340: they share no side length, so a case can match one side of a place
  // without the other.
  const Rect surface{10, 30, 410, 330}, frame{0, 0, 420, 340};
  struct Case {
    const char* what;
    int width, height;
    std::optional<Rect> expected;
  };
  const Case kCases[] = {
      {"both sides fit the surface", 400, 300, surface},
      {"both sides fit the whole frame", 420, 340, frame},
      {"only the width fits", 400, 280, std::nullopt},
      {"only the height fits", 380, 300, std::nullopt},
      {"the surface's width, the frame's height", 400, 340, std::nullopt},
      {"neither fits", 200, 100, std::nullopt},
      {"turned: the sides swapped", 300, 400, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::optional<Rect> place = zol::ownBufferPlace(c.width, c.height, {surface, frame});
    EXPECT_EQ(place.has_value(), c.expected.has_value());
    if (place && c.expected) {
      EXPECT_EQ(t(*place), t(*c.expected));
    }
  }
  // Two places of the buffer's size: the first, the surface, is taken.
  const Rect elsewhere{500, 0, 900, 300};
  const std::optional<Rect> first = zol::ownBufferPlace(400, 300, {surface, elsewhere});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(t(*first), t(surface));
  EXPECT_FALSE(zol::ownBufferPlace(400, 300, {}).has_value()) << "no place at all";
}
