#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "viewer/png_check.h"

namespace zol {
namespace {

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& body, std::uint32_t claimed) {
  return be32(claimed) + type + body + "CRC!";
}
std::string chunk(const std::string& type, const std::string& body) {
  return chunk(type, body, static_cast<std::uint32_t>(body.size()));
}

const std::string kSignature("\x89PNG\r\n\x1A\n", 8);

std::string png(const std::string& middle) {
  return kSignature + chunk("IHDR", std::string(13, '\1')) + middle + chunk("IEND", "");
}

// An icon file of one entry whose data (at offset 22) is `picture`.
std::string icon(const std::string& picture) {
  std::string b("\0\0\1\0\1\0", 6);
  b += std::string("\x10\x10\0\0\1\0\x20\0", 8);
  const auto n = static_cast<std::uint32_t>(picture.size());
  for (const std::uint32_t v : {n, 22u})
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  return b + picture;
}

bool fits(const std::string& b) {
  return pngChunksFit(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}
bool iconFits(const std::string& b) {
  return iconPngChunksFit(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

TEST(PngCheck, ChunksMustNotClaimMoreThanTheFileHolds) {
  const std::string good = png(chunk("IDAT", "abc") + chunk("tEXt", std::string("k\0v", 3)));
  struct Case {
    const char* what;
    std::string bytes;
    bool fits;
  };
  const Case cases[] = {
      {"whole file", good, true},
      {"text chunk claims 1.7 GB",
       png(chunk("IDAT", "abc") + chunk("tEXt", std::string("k\0v", 3), 0x67000000)), false},
      {"length past the format's limit", png(chunk("zTXt", "", 0x80000000u)), false},
      {"last chunk claims one byte more", kSignature + chunk("IHDR", std::string(13, '\1'), 18),
       false},
      {"cut inside a chunk's data", good.substr(0, good.size() - 18), false},
      {"cut inside the last CRC", good.substr(0, good.size() - 2), true},
      {"no IEND", good.substr(0, good.size() - 12), true},
      {"not a PNG at all", "GIF89a....", true},
      {"signature only", kSignature, true},
      {"empty", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fits(c.bytes), c.fits);
  }
}

TEST(PngCheck, PicturesInsideIconFiles) {
  EXPECT_TRUE(iconFits(icon(png(chunk("IDAT", "abc")))));
  EXPECT_FALSE(iconFits(icon(png(chunk("IDAT", "abc", 0x40000000)))));
  EXPECT_TRUE(iconFits(icon(std::string(40, '\0'))));  // a bitmap entry is the decoder's
  EXPECT_TRUE(iconFits("BM not an icon"));
}

}  // namespace
}  // namespace zol
