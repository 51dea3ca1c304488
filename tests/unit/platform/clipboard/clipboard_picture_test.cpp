#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/clipboard/clipboard_picture.h"
#include "platform/system/memory.h"
#include "platform/picture/png_picture.h"
#include "test_support.h"

using zol::Bitmap24;
using zol::ClipboardPicture;

namespace {

// Flat areas, edges, a gradient and noise: what desktops show, and what compresses worst.
Bitmap24 desktopLike(int width, int height) {
  Bitmap24 b(width, height);
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      if (y < height / 3)
        b.setPixel(x, y, 0x30, 0x60, 0xA0);
      else if (y < 2 * height / 3)
        b.setPixel(x, y, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                   static_cast<std::uint8_t>(x + y));
      else
        b.setPixel(x, y, static_cast<std::uint8_t>(seed >> 24),
                   static_cast<std::uint8_t>(seed >> 16), static_cast<std::uint8_t>(seed >> 8));
    }
  return b;
}

// The first pixel where the two differ, as "x,y"; empty when none does (row padding aside).
std::string firstDifference(const Bitmap24& a, const Bitmap24& b) {
  if (a.width() != b.width() || a.height() != b.height()) return "size";
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (std::memcmp(a.row(y) + 3 * x, b.row(y) + 3 * x, 3) != 0)
        return std::to_string(x) + "," + std::to_string(y);
  return {};
}

std::uint32_t bigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Every chunk's length and CRC, as a strict reader checks them; the chunk types in order.
std::vector<std::string> checkedChunks(const std::vector<std::uint8_t>& png) {
  std::vector<std::string> types;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = bigEndian(&png[at]);
    if (at + 12 + length > png.size()) return {"overrun"};
    const auto crc = static_cast<std::uint32_t>(crc32(0, &png[at + 4], 4 + length));
    if (crc != bigEndian(&png[at + 8 + length])) return {"bad crc"};
    types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
    at += 12 + length;
  }
  if (at != png.size()) types.emplace_back("trailing bytes");
  return types;
}

}  // namespace

TEST(ClipboardPicture, RowsAndFileHoldTheSamePixelsBeforeAndAfterCompaction) {
  for (const auto& [width, height] :
       std::vector<std::pair<int, int>>{{1, 1}, {333, 17}, {50, 40}, {1920, 1080}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const Bitmap24 capture = desktopLike(width, height);
    ClipboardPicture held(std::make_shared<Bitmap24>(capture));
    EXPECT_EQ(firstDifference(*held.rows(), capture), "");
    EXPECT_FALSE(held.compact());

    const auto png = held.png();
    ASSERT_TRUE(png);
    EXPECT_EQ((std::vector<std::string>{"IHDR", "IDAT", "IEND"}), checkedChunks(*png));
    EXPECT_TRUE(held.compact());
    EXPECT_EQ(held.png(), png) << "made once";

    std::vector<std::uint8_t> scratch;
    const auto decoded = zol::decodeScreenshotPng(png->data(), png->size(), scratch);
    ASSERT_EQ(decoded.result, zol::PngDecode::Result::Done) << decoded.why;
    EXPECT_EQ(firstDifference(decoded.picture, capture), "");
    const auto rows = held.rows();
    ASSERT_TRUE(rows);
    EXPECT_EQ(firstDifference(*rows, capture), "") << "rows read back from the file";
  }
}

// The rows go straight back to the system once the file is made (the idle step's work: the
// pool has given its blocks back by then), but not while a reader still holds them.
TEST(ClipboardPicture, CompactionGivesTheRowsBackButNotFromUnderAReader) {
  if (zol::test::residentBytes() < 0) GTEST_SKIP() << "no /proc/self/statm";
  zol::keepLargeBlocksReturnable();  // as the program does at its start
  zol::captureBufferPool().releaseAll();
  const Bitmap24 capture = desktopLike(3840, 2160);
  const long rowBytes = static_cast<long>(capture.sizeBytes());

  // (the capture's rows in a block of the pool, as a capture hands them over)
  ClipboardPicture read(std::make_shared<Bitmap24>(capture, zol::captureBufferPool()));
  const auto reading = read.rows();  // a reader in the middle of a transfer
  read.png();
  EXPECT_EQ(firstDifference(*reading, capture), "");
  EXPECT_NE(reading->data(), capture.data());

  ClipboardPicture idle(std::make_shared<Bitmap24>(capture, zol::captureBufferPool()));
  const long before = zol::test::residentBytes();
  const auto png = idle.png();
  const long after = zol::test::residentBytes();
  EXPECT_EQ(zol::captureBufferPool().keptBlocks(), 0u);
  // (Under a sanitizer the encoder's freed blocks stay resident in its quarantine.)
  if (!zol::test::kSanitizedAllocator) {
    EXPECT_GE(before - after, rowBytes * 15 / 16 - static_cast<long>(png->size()))
        << "resident before " << before << ", after " << after;
  }
  // A desktop picture's file is far smaller than its rows (even with a third of noise).
  EXPECT_LT(png->size(), capture.sizeBytes() / 2);
}
