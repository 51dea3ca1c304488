#include "pdf/pdf_graphics.h"

namespace zol::pdf {

namespace {
// The frame header's size, scanning the markers from the start of the file.
bool ReadJpegFrame(const std::vector<std::uint8_t>& d, int& width, int& height, int& components) {
  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  std::size_t p = 2;
  while (p + 4 <= d.size()) {
    if (d[p] != 0xFF) return false;
    const std::uint8_t marker = d[p + 1];
    if (marker == 0xFF) {  // fill byte
      ++p;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      p += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // end or scan before any frame
    const std::size_t length = (static_cast<std::size_t>(d[p + 2]) << 8) | d[p + 3];
    if (length < 2 || p + 2 + length > d.size()) return false;
    const bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (length < 8) return false;
      height = (d[p + 5] << 8) | d[p + 6];
      width = (d[p + 7] << 8) | d[p + 8];
      components = d[p + 9];
      return width > 0 && height > 0;
    }
    p += 2 + length;
  }
  return false;
}
}  // namespace

TJpegGraphic::TJpegGraphic(std::vector<std::uint8_t> jpegFile) {
  if (!ReadJpegFrame(jpegFile, FWidth, FHeight, FComponents))
    throw EPdfInvalidValue("the data is not a JPEG file with a frame header.");
  FData = std::make_shared<const std::vector<std::uint8_t>>(std::move(jpegFile));
}

TBitmapGraphic::TBitmapGraphic(int width, int height, std::vector<std::uint8_t> rgb)
    : FWidth(width), FHeight(height), FRgb(std::move(rgb)) {
  if (width < 1 || height < 1 ||
      FRgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
    throw EPdfInvalidValue("the bitmap data does not match its size.");
}

void TBitmapGraphic::SaveToStream(TMemoryStream& stream) const {
  stream.Write(FRgb.data(), FRgb.size());
}

}  // namespace zol::pdf
