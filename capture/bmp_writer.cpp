#include "capture/bmp_writer.h"

#include <cstring>

#include "base/file_write.h"

namespace zol {
namespace {

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::size_t kHeaderSize = 54;

}  // namespace

namespace {

void fillHeader(std::uint8_t* h, const Bitmap24& picture, std::size_t imageSize) {
  std::memset(h, 0, kHeaderSize);
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, static_cast<std::uint32_t>(kHeaderSize + imageSize));
  put32(h + 10, kHeaderSize);
  put32(h + 14, 40);
  put32(h + 18, static_cast<std::uint32_t>(picture.width()));
  put32(h + 22, static_cast<std::uint32_t>(picture.height()));  // positive: bottom-up rows
  put16(h + 26, 1);
  put16(h + 28, 24);
  put32(h + 34, static_cast<std::uint32_t>(imageSize));
}

}  // namespace

std::vector<std::uint8_t> encodeBmp(const Bitmap24& picture) {
  const std::size_t rowSize = picture.stride();  // 3 * w rounded up to a multiple of 4
  const std::size_t imageSize = rowSize * static_cast<std::size_t>(picture.height());
  std::vector<std::uint8_t> out(kHeaderSize + imageSize, 0);
  fillHeader(out.data(), picture, imageSize);
  std::uint8_t* dst = out.data() + kHeaderSize;
  const std::size_t pixelBytes = 3 * static_cast<std::size_t>(picture.width());
  for (int y = picture.height() - 1; y >= 0; --y, dst += rowSize) {
    std::memcpy(dst, picture.row(y), pixelBytes);  // padding stays 0
  }
  return out;
}

void writeBmpFile(const Bitmap24& picture, const std::string& path, FileWriteMode mode) {
  const std::size_t rowSize = picture.stride();
  const std::size_t pixelBytes = 3 * static_cast<std::size_t>(picture.width());
  std::uint8_t header[kHeaderSize];
  fillHeader(header, picture, rowSize * static_cast<std::size_t>(picture.height()));
  AtomicFile file(path, mode);
  file.write(header, sizeof header);
  static const std::uint8_t zeros[4] = {0, 0, 0, 0};
  for (int y = picture.height() - 1; y >= 0; --y) {
    file.write(picture.row(y), pixelBytes);
    file.write(zeros, rowSize - pixelBytes);
  }
  file.commit();
}

}  // namespace zol
