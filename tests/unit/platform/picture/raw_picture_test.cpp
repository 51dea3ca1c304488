/*
 * Checks the conversion of 32-bit pictures in memory to 24-bit bitmaps, with translucent pixels
 * laid over white. A RawPicture describes size, stride, channel order and the meaning of alpha;
 * rawPictureBytes says how much data that layout needs, and rawPictureToBitmap does the conversion
 * or throws. kwinDirectPixels supplies the channel order and alpha meaning for a KWin format
 * number, and its results are tested by converting a real pixel with them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "platform/picture/raw_picture.h"

using zol::Bitmap24;
using zol::RawPicture;

namespace {

using Rgb = std::tuple<int, int, int>;

// Returns red, green, blue although the bitmap stores blue first, so expected colours below read
// in the usual order.
Rgb at(const Bitmap24& b, int x, int y) {
  const std::uint8_t* p = b.row(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

}  // namespace

// One pixel of each kind of 32-bit layout: byte order and what its alpha means.
TEST(RawPicture, PixelsInEachLayoutBecomeBgr) {
  using C = RawPicture::Channels;
  using A = RawPicture::Alpha;
  struct Case {
    const char* what;
    C channels;
    A alpha;
    std::vector<std::uint8_t> pixel;
    Rgb expected;
  };
  // Premultiplied colour gains 255 - alpha of white: red 128 at alpha 128 gives 128 + 127 = 255,
  // and the other channels 127. Red 200 at alpha 100 would reach 355 and is held at 255. Straight
  // colour is weighted by alpha first, so red 255 at alpha 128 ends at the same 255, 127, 127.
  const Case kCases[] = {
      {"BGRA opaque, alpha byte ignored", C::BGRA, A::Ignored, {10, 20, 30, 0}, {30, 20, 10}},
      {"RGBA opaque, alpha byte ignored", C::RGBA, A::Ignored, {10, 20, 30, 0}, {10, 20, 30}},
      {"BGRA premultiplied, full alpha", C::BGRA, A::Premultiplied, {1, 2, 3, 255}, {3, 2, 1}},
      {"BGRA premultiplied, transparent: white",
       C::BGRA,
       A::Premultiplied,
       {0, 0, 0, 0},
       {255, 255, 255}},
      {"BGRA premultiplied, half red over white",
       C::BGRA,
       A::Premultiplied,
       {0, 0, 128, 128},
       {255, 127, 127}},
      {"RGBA premultiplied, colour above alpha clamps",
       C::RGBA,
       A::Premultiplied,
       {200, 0, 0, 100},
       {255, 155, 155}},
      {"BGRA straight, half red over white",
       C::BGRA,
       A::Straight,
       {0, 0, 255, 128},
       {255, 127, 127}},
      {"RGBA straight, transparent: white", C::RGBA, A::Straight, {9, 9, 9, 0}, {255, 255, 255}},
      {"RGBA straight, full alpha keeps colour", C::RGBA, A::Straight, {9, 8, 7, 255}, {9, 8, 7}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const RawPicture layout{1, 1, 4, c.channels, c.alpha};
    const Bitmap24 b = zol::rawPictureToBitmap(layout, c.pixel.data(), c.pixel.size());
    ASSERT_EQ(b.width(), 1);
    ASSERT_EQ(b.height(), 1);
    EXPECT_EQ(at(b, 0, 0), c.expected);
  }
}

// Rows lie `stride` bytes apart; the padding after each row is never read as a pixel.
TEST(RawPicture, RowsFollowTheStride) {
  const int width = 3, height = 2;
  const std::size_t stride = 16;  // 12 bytes of pixels, 4 of padding
  // The filler stays in the padding only. If rows were taken as 12 bytes apart, the second row
  // would begin in it and the colours would be wrong.
  std::vector<std::uint8_t> data(stride * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = data.data() + stride * y + 4 * x;
      p[0] = static_cast<std::uint8_t>(x);           // blue
      p[1] = static_cast<std::uint8_t>(y);           // green
      p[2] = static_cast<std::uint8_t>(10 * x + y);  // red
      p[3] = 255;
    }
  const Bitmap24 b =
      zol::rawPictureToBitmap(RawPicture{width, height, stride, RawPicture::Channels::BGRA,
                                         RawPicture::Alpha::Premultiplied},
                              data.data(), data.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) EXPECT_EQ(at(b, x, y), Rgb(10 * x + y, y, x)) << x << "," << y;
}

TEST(RawPicture, UnusableLayoutsAndShortDataAreRefused) {
  struct Case {
    const char* what;
    RawPicture layout;
    // `size` is the length handed to the converter; `bytes` is what rawPictureBytes must answer,
    // where 0 marks a layout that cannot be used.
    std::size_t size;
    std::size_t bytes;
  };
  const auto C = RawPicture::Channels::BGRA;
  const auto A = RawPicture::Alpha::Ignored;
  const Case kCases[] = {
      {"fits exactly", {2, 2, 8, C, A}, 16, 16},
      {"zero width", {0, 2, 8, C, A}, 16, 0},
      {"zero height", {2, 0, 8, C, A}, 16, 0},
      {"stride shorter than a row", {2, 2, 7, C, A}, 16, 0},
      {"side above the bitmap's limit",
       {Bitmap24::kMaxSide + 1, 1, 4u * (Bitmap24::kMaxSide + 1), C, A},
       0,
       0},
      {"one byte short", {2, 2, 8, C, A}, 15, 16},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zol::rawPictureBytes(c.layout), c.bytes);
    // The extra byte keeps the vector from being empty when `size` is 0, so data() points at real
    // storage. The converter is still told only `c.size`.
    std::vector<std::uint8_t> data(c.size + 1);
    // Conversion needs both a usable layout and enough data: 2 rows of stride 8 need 16 bytes, so
    // 15 must throw although the layout itself is fine.
    if (c.bytes != 0 && c.size >= c.bytes)
      EXPECT_NO_THROW(zol::rawPictureToBitmap(c.layout, data.data(), c.size));
    else
      EXPECT_THROW(zol::rawPictureToBitmap(c.layout, data.data(), c.size), std::invalid_argument);
  }
}

// KWin's format numbers: which rows convert as they lie, and what their bytes mean. One
// half-covered red pixel per format, as KWin's renderer would lay it in memory, must come
// out as half red over white; formats that need the general converter have no entry.
TEST(RawPicture, KWinFormatsReadTheirBytesAsTheyLie) {
  struct Case {
    const char* what;
    unsigned format;
    // Matters for ARGB32, whose byte order in memory follows the machine: it converts directly on
    // little-endian only, while RGBA8888 does on either.
    bool littleEndian;
    bool direct;
    std::vector<std::uint8_t> halfRed;  // red at alpha 128, in the format's memory order
  };
  const Case kCases[] = {
      {"ARGB32 premultiplied", zol::kKWinARGB32Premultiplied, true, true, {0, 0, 128, 128}},
      {"ARGB32 straight", zol::kKWinARGB32, true, true, {0, 0, 255, 128}},
      {"RGBA8888 premultiplied", zol::kKWinRGBA8888Premultiplied, true, true, {128, 0, 0, 128}},
      {"RGBA8888 straight", zol::kKWinRGBA8888, true, true, {255, 0, 0, 128}},
      {"RGBA8888 straight, big-endian", zol::kKWinRGBA8888, false, true, {255, 0, 0, 128}},
      {"ARGB32 on a big-endian machine", zol::kKWinARGB32, false, false, {}},
      {"RGB888 (24-bit)", 13, true, false, {}},
      {"unknown number", 999, true, false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto pixels = zol::kwinDirectPixels(c.format, c.littleEndian);
    ASSERT_EQ(pixels.has_value(), c.direct);
    // Formats without a direct reading have an empty `halfRed`, so the loop must leave before the
    // converter is given it.
    if (!pixels) continue;
    const RawPicture layout{1, 1, 4, pixels->channels, pixels->alpha};
    const Bitmap24 b = zol::rawPictureToBitmap(layout, c.halfRed.data(), c.halfRed.size());
    // One expected colour serves every format, because premultiplied 128 and straight 255 at alpha
    // 128 are the same half red.
    EXPECT_EQ(at(b, 0, 0), Rgb(255, 127, 127));
  }
  // The opaque formats' fourth byte is padding, whatever it holds.
  for (const unsigned format : {zol::kKWinRGB32, zol::kKWinRGBX8888}) {
    const auto pixels = zol::kwinDirectPixels(format, true);
    ASSERT_TRUE(pixels);
    // The fourth byte is 0 on purpose: read as alpha, it would turn the pixel white instead of
    // leaving it pure red.
    const std::vector<std::uint8_t> red = format == zol::kKWinRGB32
                                              ? std::vector<std::uint8_t>{0, 0, 255, 0}
                                              : std::vector<std::uint8_t>{255, 0, 0, 0};
    const Bitmap24 b =
        zol::rawPictureToBitmap({1, 1, 4, pixels->channels, pixels->alpha}, red.data(), red.size());
    EXPECT_EQ(at(b, 0, 0), Rgb(255, 0, 0)) << "format " << format;
  }
}
