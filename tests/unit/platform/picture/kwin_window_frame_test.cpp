/*
 * Checks how a window's frame is located inside a larger picture that also holds its shadow or
 * outline, and how that area is cut out. OpaqueBounds gathers the bounds of fully opaque pixels
 * row by row, windowFrameInPicture combines them with the frame's size and scale, and pictureArea
 * copies the resulting rectangle. The table test feeds bounds in directly, while the shadow test
 * runs the whole path from raw bytes to the finished capture. When the sizes make no sense, the
 * expected answer is the full picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "platform/picture/kwin_window_frame.h"

using zol::Bitmap24;
using zol::OpaqueBounds;
using zol::RawPicture;
using zol::Rect;

namespace {

using Rgb = std::tuple<int, int, int>;

// Bitmap rows store blue first, so the bytes are turned round to give red, green, blue.
Rgb at(const Bitmap24& b, int x, int y) {
  const std::uint8_t* p = b.row(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

std::tuple<int, int, int, int> edges(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A B,G,R,A picture with straight alpha, every pixel `fill`.
struct Picture {
  // Must stay declared before `bytes`: members are initialised in declaration order, and the
  // buffer's size is computed from this layout's stride.
  RawPicture layout;
  std::vector<std::uint8_t> bytes;

  Picture(int width, int height, std::vector<std::uint8_t> fill)
      : layout{width, height, 4u * width, RawPicture::Channels::BGRA, RawPicture::Alpha::Straight},
        bytes(layout.stride * height) {
    // `fill` must hold exactly four bytes; a longer one would spill into the next pixel and, at
    // the last pixel, past the end of the buffer.
    for (std::size_t i = 0; i < bytes.size(); i += 4)
      std::copy(fill.begin(), fill.end(), bytes.begin() + i);
  }
  std::uint8_t* pixel(int x, int y) { return bytes.data() + layout.stride * y + 4 * x; }
  void set(int x, int y, std::vector<std::uint8_t> bgra) {
    std::copy(bgra.begin(), bgra.end(), pixel(x, y));
  }
  // Feeds every row from the top down, reading the layout as it is now, so a test may change
  // channels or alpha before calling. The result is empty when no pixel was opaque.
  std::optional<Rect> opaque() const {
    OpaqueBounds b;
    for (int y = 0; y < layout.height; ++y) b.addRow(layout, bytes.data() + layout.stride * y, y);
    return b.bounds();
  }
};

}  // namespace

// Where the frame lies in KWin's picture of a window. The first rows are the pictures KWin
// 5.27 gave of a 400 x 337 Breeze window (title bar 37 pixels): its shadow, 65 pixels at
// the sides, 53 above and 77 below; and with the shadow off, the outline's 20 pixels at
// the sides, 16 above and 24 below.
TEST(KWinWindowFrame, FrameLiesOverTheOpaquePixels) {
  // Every ordered comparison with NaN is false, so a check written as `scale <= 0` would let it
  // through. Its row expects the whole picture.
  const double nan = std::nan("");
  struct Case {
    const char* what;
    int pictureWidth, pictureHeight;
    // The frame size is in logical pixels and is multiplied by the scale to reach picture pixels:
    // 337.4 at scale 1.5 is 506.1, which counts as the picture's full 506 rows.
    double frameWidth, frameHeight, scale;
    std::optional<Rect> opaque;
    Rect expected;
  };
  // With opaque rows 53 to 300 the top is kept and the bottom becomes 53 + 337 = 390. With rows
  // 120 to 400 the bottom is kept and the top becomes 400 - 337 = 63. With nothing opaque the
  // margins are split evenly: (530 - 400) / 2 = 65 across and (467 - 337) / 2 = 65 down.
  const Case kCases[] = {
      {"Breeze's shadow: deeper below the window than above", 530, 467, 400, 337, 1,
       Rect{65, 53, 465, 390}, Rect{65, 53, 465, 390}},
      {"Breeze's outline alone (no shadow)", 440, 377, 400, 337, 1, Rect{20, 16, 420, 353},
       Rect{20, 16, 420, 353}},
      {"no margin: the picture as it is", 400, 337, 400, 337, 1, Rect{0, 0, 400, 337},
       Rect{0, 0, 400, 337}},
      {"no margin, a window translucent at its edges: as it is", 400, 337, 400, 337, 1,
       Rect{12, 40, 388, 300}, Rect{0, 0, 400, 337}},
      {"no margin at scale 1.5 (KWin's frame of 337.4 logical pixels)", 600, 506, 400, 337.4, 1.5,
       Rect{0, 0, 600, 506}, Rect{0, 0, 600, 506}},
      {"the shadow at scale 2", 1060, 934, 400, 337, 2, Rect{130, 106, 930, 780},
       Rect{130, 106, 930, 780}},
      {"scale 1.5, the frame's edges on half pixels", 795, 701, 400, 337, 1.5,
       Rect{98, 80, 697, 585}, Rect{97, 80, 697, 586}},
      {"a window translucent at its bottom: the frame from the opaque title bar down", 530, 467,
       400, 337, 1, Rect{65, 53, 465, 300}, Rect{65, 53, 465, 390}},
      {"a window translucent at its top: the frame up from its opaque bottom", 530, 467, 400, 337,
       1, Rect{65, 120, 465, 400}, Rect{65, 63, 465, 400}},
      {"nothing opaque: the frame in the middle", 530, 467, 400, 337, 1, std::nullopt,
       Rect{65, 65, 465, 402}},
      {"opaque pixels wider than the frame: as it is", 530, 467, 400, 337, 1,
       Rect{10, 53, 520, 390}, Rect{0, 0, 530, 467}},
      {"opaque pixels taller than the frame: as it is", 530, 467, 400, 337, 1,
       Rect{65, 20, 465, 400}, Rect{0, 0, 530, 467}},
      {"a frame a pixel wider than the picture (rounding): that side whole", 400, 467, 401, 337, 1,
       Rect{0, 53, 400, 390}, Rect{0, 53, 400, 390}},
      {"no frame size: as it is", 530, 467, 0, 337, 1, Rect{65, 53, 465, 390},
       Rect{0, 0, 530, 467}},
      {"no scale: as it is", 530, 467, 400, 337, 0, Rect{65, 53, 465, 390}, Rect{0, 0, 530, 467}},
      {"a scale that is no number: as it is", 530, 467, 400, 337, nan, Rect{65, 53, 465, 390},
       Rect{0, 0, 530, 467}},
      {"a negative frame: as it is", 530, 467, -400, 337, 1, Rect{65, 53, 465, 390},
       Rect{0, 0, 530, 467}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(edges(zol::windowFrameInPicture(c.pictureWidth, c.pictureHeight, c.frameWidth,
                                              c.frameHeight, c.scale, c.opaque)),
              edges(c.expected));
  }
}

// Only a pixel of full alpha is opaque; a layout without alpha is opaque everywhere.
TEST(KWinWindowFrame, OpaqueBoundsHoldEveryFullyOpaquePixel) {
  struct Case {
    const char* what;
    RawPicture::Channels channels;
    RawPicture::Alpha alpha;
    std::vector<std::pair<int, int>> opaque;  // pixels at alpha 255; all others at 254
    // Right and bottom are exclusive, so the single pixel (3, 2) gives 3, 2, 4, 3.
    std::optional<Rect> expected;
  };
  using C = RawPicture::Channels;
  using A = RawPicture::Alpha;
  const Case kCases[] = {
      {"none", C::BGRA, A::Straight, {}, std::nullopt},
      {"one pixel", C::BGRA, A::Premultiplied, {{3, 2}}, Rect{3, 2, 4, 3}},
      {"two corners apart", C::RGBA, A::Straight, {{1, 4}, {5, 1}}, Rect{1, 1, 6, 5}},
      {"the picture's own edges", C::RGBA, A::Premultiplied, {{0, 0}, {6, 4}}, Rect{0, 0, 7, 5}},
      {"no alpha: everything", C::BGRA, A::Ignored, {}, Rect{0, 0, 7, 5}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Alpha 254 is one step short of opaque, so a looser threshold would stretch the bounds over
    // the whole picture.
    Picture p(7, 5, {0, 0, 0, 254});
    // Relabelling the filled buffer is harmless, since alpha is the fourth byte in both channel
    // orders and the stride does not change.
    p.layout.channels = c.channels;
    p.layout.alpha = c.alpha;
    for (const auto& [x, y] : c.opaque) p.pixel(x, y)[3] = 255;
    const auto bounds = p.opaque();
    // Has to stop the test on a mismatch, because `c.expected` is dereferenced below on the
    // strength of `bounds` alone.
    ASSERT_EQ(bounds.has_value(), c.expected.has_value());
    if (bounds) {
      EXPECT_EQ(edges(*bounds), edges(*c.expected));
    }
  }
}

// A small decorated window as KWin 5.27 pictures it: a translucent shadow around it, deeper
// below, and translucent rounded top corners. The capture is the frame alone, its corners
// kept as KWin drew them (laid over white, as every translucent pixel).
TEST(KWinWindowFrame, ShadowIsCutAwayAndRoundedCornersKept) {
  // In the 14 x 11 picture this leaves 3 shadow pixels on each side, 2 above and 14 - 3 = 11 as
  // the frame's right edge, with 4 rows below.
  const int frameLeft = 3, frameTop = 2, frameWidth = 8, frameHeight = 5;
  Picture p(14, 11, {0, 0, 0, 60});  // shadow: black at alpha 60
  for (int y = frameTop; y < frameTop + frameHeight; ++y)
    for (int x = frameLeft; x < frameLeft + frameWidth; ++x) p.set(x, y, {200, 100, 50, 255});
  const std::vector<std::uint8_t> corner{200, 100, 50, 128};
  // The two corners are not opaque, yet the bounds still span the frame: the rest of the top row
  // fixes the top edge, and the rows below fix the left and right edges.
  p.set(frameLeft, frameTop, corner);
  p.set(frameLeft + frameWidth - 1, frameTop, corner);

  const Rect frame = zol::windowFrameInPicture(p.layout.width, p.layout.height, frameWidth,
                                               frameHeight, 1, p.opaque());
  ASSERT_EQ(edges(frame),
            edges(Rect{frameLeft, frameTop, frameLeft + frameWidth, frameTop + frameHeight}));
  const Bitmap24 whole = zol::rawPictureToBitmap(p.layout, p.bytes.data(), p.bytes.size());
  const Bitmap24 capture = zol::pictureArea(whole, frame);
  ASSERT_EQ(std::tuple(capture.width(), capture.height()), std::tuple(frameWidth, frameHeight));
  // Straight alpha over white, with 127 added to round to nearest. Red is (50 * 128 + 255 * 127 +
  // 127) / 255 = 152; green comes to 177 and blue to 227. The source bytes are blue first, so red
  // is the 50.
  const Rgb cornerOverWhite{(50 * 128 + 255 * 127 + 127) / 255, (100 * 128 + 255 * 127 + 127) / 255,
                            (200 * 128 + 255 * 127 + 127) / 255};
  for (int y = 0; y < frameHeight; ++y)
    for (int x = 0; x < frameWidth; ++x) {
      const bool isCorner = y == 0 && (x == 0 || x == frameWidth - 1);
      EXPECT_EQ(at(capture, x, y), isCorner ? cornerOverWhite : Rgb(50, 100, 200)) << x << "," << y;
    }
}

TEST(KWinWindowFrame, AreaIsCopiedOutOfThePicture) {
  Bitmap24 b(5, 4);
  // Each pixel carries its own coordinates in red and green, so a copy shifted by one row or
  // column shows in the colour.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) b.setPixel(x, y, x, y, 7);
  const Bitmap24 part = zol::pictureArea(b, Rect{1, 2, 4, 4});
  ASSERT_EQ(std::tuple(part.width(), part.height()), std::tuple(3, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(at(part, x, y), Rgb(x + 1, y + 2, 7)) << x << "," << y;
  // One area past the left, one past the right, one past the bottom and one of zero width. Each
  // must throw instead of being trimmed to fit.
  for (const Rect& outside :
       {Rect{-1, 0, 2, 2}, Rect{0, 0, 6, 2}, Rect{0, 3, 5, 5}, Rect{2, 2, 2, 3}})
    EXPECT_THROW(zol::pictureArea(b, outside), std::invalid_argument);
}
