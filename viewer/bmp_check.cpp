#include "viewer/bmp_check.h"

#include <cstdint>
#include <cstdlib>

namespace zol {

namespace {

std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool bmpPixelDataComplete(const unsigned char* data, std::size_t size) {
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t offBits = u32(data + 10);
  const std::uint32_t headerSize = u32(data + 14);
  long long width = 0, height = 0;
  unsigned bitCount = 0;
  std::uint32_t compression = 0;
  if (headerSize == 12) {  // OS/2 core header
    if (size < 26) return false;
    width = u16(data + 18);
    height = u16(data + 20);
    bitCount = u16(data + 24);
  } else {
    if (headerSize < 16 || size < 14 + 20) return false;
    width = static_cast<std::int32_t>(u32(data + 18));
    height = static_cast<std::int32_t>(u32(data + 22));
    bitCount = u16(data + 28);
    compression = headerSize >= 20 ? u32(data + 30) : 0;
  }
  if (width <= 0 || height == 0 || bitCount == 0 || bitCount > 32) return false;
  if (compression != 0 && compression != 3 && compression != 6) return true;  // RLE and others
  const unsigned long long stride =
      ((static_cast<unsigned long long>(width) * bitCount + 31) / 32) * 4;
  const unsigned long long need =
      offBits + stride * static_cast<unsigned long long>(std::llabs(height));
  return need <= size;
}

}  // namespace zol
