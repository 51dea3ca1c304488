#include <gtest/gtest.h>

#include <libdeflate.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/picture/png_picture.h"

using zol::Bitmap24;
using zol::PngDecode;

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk with a zero CRC: the decoder leaves checksums to the zlib stream's own.
void chunk(Bytes& out, const char* type, const Bytes& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  put32(out, 0);
}

Bytes header(std::uint32_t width, std::uint32_t height, int depth, int colour, int interlace = 0) {
  Bytes h;
  put32(h, width);
  put32(h, height);
  h.push_back(static_cast<std::uint8_t>(depth));
  h.push_back(static_cast<std::uint8_t>(colour));
  h.push_back(0);
  h.push_back(0);
  h.push_back(static_cast<std::uint8_t>(interlace));
  return h;
}

Bytes deflated(const Bytes& raw) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  Bytes out(libdeflate_zlib_compress_bound(c, raw.size()));
  out.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// The rows filtered the way an encoder does it, with `filters[y % size]` for row y.
Bytes filtered(const std::vector<Bytes>& rows, std::size_t bpp, const std::vector<int>& filters) {
  Bytes out;
  const Bytes zeros(rows[0].size(), 0);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    const Bytes& row = rows[y];
    const Bytes& up = y ? rows[y - 1] : zeros;
    const int f = filters[y % filters.size()];
    out.push_back(static_cast<std::uint8_t>(f));
    for (std::size_t x = 0; x < row.size(); ++x) {
      const int a = x >= bpp ? row[x - bpp] : 0, b = up[x], c = x >= bpp ? up[x - bpp] : 0;
      const int predictor = f == 1   ? a
                            : f == 2 ? b
                            : f == 3 ? (a + b) / 2
                            : f == 4 ? paeth(a, b, c)
                                     : 0;
      out.push_back(static_cast<std::uint8_t>(row[x] - predictor));
    }
  }
  return out;
}

Bytes png(const Bytes& ihdr, const Bytes& idat) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(out, "IHDR", ihdr);
  chunk(out, "tEXt", {'S', 'o', 'f', 't', 0, 'x'});
  // Split in two IDAT chunks, as encoders with a buffer limit write them.
  const std::size_t half = idat.size() / 2;
  chunk(out, "IDAT", Bytes(idat.begin(), idat.begin() + static_cast<long>(half)));
  chunk(out, "IDAT", Bytes(idat.begin() + static_cast<long>(half), idat.end()));
  chunk(out, "IEND", {});
  return out;
}

PngDecode decode(const Bytes& file) {
  Bytes scratch;
  return zol::decodeScreenshotPng(file.data(), file.size(), scratch);
}

// Pixel (x, y) of a test picture: noise from a few values, so neighbours are often equal
// and every predictor's ties are met.
std::uint8_t sample(std::size_t x, std::size_t y, std::size_t channel) {
  std::uint32_t h = static_cast<std::uint32_t>(x * 73856093u ^ y * 19349663u ^ channel * 83492791u);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<std::uint8_t>((h % 5) * 60);
}

}  // namespace

// Each row filter, RGB and RGBA, odd widths: every pixel comes back in B,G,R order; pixels
// with alpha are laid over white.
TEST(ScreenshotPng, EveryFilterAndColourTypeDecodesToTheSamePixels) {
  struct Case {
    int colour;
    std::size_t width;
    std::vector<int> filters;
  };
  const Case kCases[] = {
      {2, 5, {0}},           {2, 5, {1}},  {2, 5, {2}},
      {2, 5, {3}},           {2, 5, {4}},  {2, 1, {4, 3, 2, 1, 0}},
      {6, 7, {0}},           {6, 7, {1}},  {6, 7, {2}},
      {6, 7, {3}},           {6, 7, {4}},  {6, 1, {0, 1, 2, 3, 4}},
      {6, 33, {4, 2, 3, 1}}, {2, 64, {4}}, {6, 64, {4}},
  };
  for (const Case& c : kCases) {
    const std::size_t height = 24;
    const std::size_t bpp = c.colour == 6 ? 4 : 3;
    std::vector<Bytes> rows(height, Bytes(c.width * bpp));
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < c.width; ++x)
        for (std::size_t ch = 0; ch < bpp; ++ch)
          rows[y][x * bpp + ch] =
              ch == 3 ? static_cast<std::uint8_t>((x + y) % 3 ? 255 : x * 40) : sample(x, y, ch);
    const PngDecode got =
        decode(png(header(static_cast<std::uint32_t>(c.width), height, 8, c.colour),
                   deflated(filtered(rows, bpp, c.filters))));
    const std::string what = "colour " + std::to_string(c.colour) + ", width " +
                             std::to_string(c.width) + ", filter " + std::to_string(c.filters[0]);
    ASSERT_EQ(got.result, PngDecode::Result::Done) << what << ": " << got.why;
    ASSERT_EQ(got.picture.width(), static_cast<int>(c.width)) << what;
    ASSERT_EQ(got.picture.height(), static_cast<int>(height)) << what;
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < c.width; ++x) {
        const std::uint8_t* in = &rows[y][x * bpp];
        const unsigned a = bpp == 4 ? in[3] : 255;
        const std::uint8_t* out = got.picture.row(static_cast<int>(y)) + 3 * x;
        for (int ch = 0; ch < 3; ++ch) {
          const unsigned expected = (in[ch] * a + 255u * (255u - a) + 127u) / 255u;
          ASSERT_EQ(out[2 - ch], expected) << what << " at " << x << "," << y << " channel " << ch;
        }
      }
  }
}

// The Paeth predictor's ties, one pixel each: a 2x2 picture whose second row is filtered
// with Paeth, so its second pixel is predicted from a (left), b (up) and c (up-left). The
// rule: the nearest of a, b, c to a + b - c, ties going to a, then b.
TEST(ScreenshotPng, PaethTiesGoToLeftThenUp) {
  struct Tie {
    const char* what;
    int a, b, c, predicted;
  };
  const Tie kTies[] = {
      {"no tie, up nearest", 10, 200, 20, 200},
      {"left and up-left equally near", 60, 120, 100, 60},
      {"up and up-left equally near", 110, 80, 100, 80},
      {"all three equally near", 50, 50, 50, 50},
  };
  for (const Tie& t : kTies) {
    SCOPED_TRACE(t.what);
    const int x = 77;  // the pixel's value
    const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
    Bytes raw = {0, u8(t.c), u8(t.c), u8(t.c), u8(t.b), u8(t.b), u8(t.b)};
    // The first pixel is predicted from the one above it (no left, no up-left).
    const std::uint8_t first = u8(t.a - t.c), second = u8(x - t.predicted);
    raw.insert(raw.end(), {4, first, first, first, second, second, second});
    const PngDecode got = decode(png(header(2, 2, 8, 2), deflated(raw)));
    ASSERT_EQ(got.result, PngDecode::Result::Done) << got.why;
    const std::uint8_t* row = got.picture.row(1);
    EXPECT_EQ(row[0], t.a);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(row[3 + ch], x) << "channel " << ch;
  }
}

// Valid pictures of other kinds go to a general reader; damaged files are refused, never
// read beyond their end.
TEST(ScreenshotPng, OtherKindsAndDamagedFiles) {
  const Bytes oneRow = deflated({0, 1, 2, 3});  // filter 0, one RGB pixel
  Bytes good = png(header(1, 1, 8, 2), oneRow);
  ASSERT_EQ(decode(good).result, PngDecode::Result::Done);

  struct Case {
    const char* what;
    Bytes file;
    PngDecode::Result expected;
  };
  Bytes cut = good;
  cut.resize(cut.size() - 20);
  Bytes badFilter = png(header(1, 1, 8, 2), deflated({5, 1, 2, 3}));
  Bytes shortData = png(header(2, 1, 8, 2), oneRow);
  Bytes damaged = oneRow;
  damaged.back() ^= 0xFF;  // the stream's checksum no longer matches
  const Bytes badStream = png(header(1, 1, 8, 2), damaged);
  Bytes hugeLength = good;
  hugeLength[8 + 25 + 18] = 0x7F;  // first IDAT claims 2 GB
  Bytes noHeader = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(noHeader, "IDAT", oneRow);
  chunk(noHeader, "IEND", {});
  const Case kCases[] = {
      {"palette", png(header(1, 1, 8, 3), oneRow), PngDecode::Result::Unsupported},
      {"16-bit", png(header(1, 1, 16, 2), oneRow), PngDecode::Result::Unsupported},
      {"grey", png(header(1, 1, 8, 0), oneRow), PngDecode::Result::Unsupported},
      {"interlaced", png(header(1, 1, 8, 2, 1), oneRow), PngDecode::Result::Unsupported},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, PngDecode::Result::Broken},
      {"cut short", cut, PngDecode::Result::Broken},
      {"unknown row filter", badFilter, PngDecode::Result::Broken},
      {"fewer rows than the header says", shortData, PngDecode::Result::Broken},
      {"damaged zlib stream", badStream, PngDecode::Result::Broken},
      {"chunk longer than the file", hugeLength, PngDecode::Result::Broken},
      {"data before the header", noHeader, PngDecode::Result::Broken},
      {"zero width", png(header(0, 1, 8, 2), oneRow), PngDecode::Result::Broken},
      {"a huge picture promised by a few bytes", png(header(30000, 30000, 8, 6), oneRow),
       PngDecode::Result::Broken},
      {"wider than a capture may be", png(header(40000, 1, 8, 2), oneRow),
       PngDecode::Result::Broken},
  };
  for (const Case& c : kCases) EXPECT_EQ(decode(c.file).result, c.expected) << c.what;
}

// A scratch buffer kept from a larger picture does not shape the next, smaller one.
TEST(ScreenshotPng, KeptScratchFromALargerPictureLeavesNoTrace) {
  Bytes scratch;
  Bytes big(1 + 4 * 3, 0xEE);
  big[0] = 0;
  ASSERT_EQ(zol::decodeScreenshotPng(png(header(4, 1, 8, 2), deflated(big)).data(),
                                     png(header(4, 1, 8, 2), deflated(big)).size(), scratch)
                .result,
            PngDecode::Result::Done);
  const Bytes small =
      png(header(1, 1, 8, 2), deflated({2, 1, 2, 3}));  // "up" filter on the first row
  const PngDecode got = zol::decodeScreenshotPng(small.data(), small.size(), scratch);
  ASSERT_EQ(got.result, PngDecode::Result::Done);
  EXPECT_EQ(got.picture.row(0)[0], 3);
  EXPECT_EQ(got.picture.row(0)[1], 2);
  EXPECT_EQ(got.picture.row(0)[2], 1);
}
