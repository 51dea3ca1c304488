#include "viewer/png_check.h"

#include <cstdint>
#include <cstring>

namespace zol {

namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t be32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool pngChunksFit(const unsigned char* data, std::size_t size) {
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
    return true;
  std::size_t at = sizeof kSignature;
  // Each chunk: length (4), type (4), data (length), CRC (4). The data that ends early is
  // the decoder's to report; a length past the end is refused here.
  while (size - at >= 8) {
    const std::uint32_t length = be32(data + at);
    if (length > 0x7FFFFFFFu) return false;  // the format's own limit
    if (length > size - at - 8) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += 8 + static_cast<std::size_t>(length);
    if (size - at < 4) return true;  // CRC cut off: the decoder says so
    at += 4;
  }
  return true;
}

bool iconPngChunksFit(const unsigned char* data, std::size_t size) {
  if (size < 6 || le16(data) != 0 || le16(data + 2) != 1) return true;  // not an icon file
  const std::size_t count = le16(data + 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    if (entry + 16 > size) break;
    const std::uint32_t offset = le32(data + entry + 12);
    if (offset >= size) continue;
    if (!pngChunksFit(data + offset, size - offset)) return false;
  }
  return true;
}

}  // namespace zol
