// Bytes as a JPEG file through the viewer's reader: the header alone, the thumbnail (DCT
// scaled and averaged down), the larger reduction the thumbnail cache stores and the full decode, with the reader's size limits. Decoding may
// fail, but a picture that is returned must have the size the header promised.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "viewer/jpeg_reader.h"
#include "viewer/viewer_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = zol::fuzz::scratch().put("input.jpg", data, size);
  int w = 0, h = 0;
  std::string error;
  const bool header = zol::readJpegSize(path, w, h, error);

  zol::Bitmap24 thumb;
  zol::JpegDecodeInfo info;
  if (zol::decodeJpegThumbnail(path, thumb, info, error)) {
    FUZZ_CHECK(header, "a decoded picture has a readable header");
    FUZZ_CHECK(info.sourceWidth == w && info.sourceHeight == h, "thumbnail source size");
    const auto target = zol::thumbnailBitmapSize(w, h);
    const int tw = target ? target->width : w, th = target ? target->height : h;
    FUZZ_CHECK(thumb.width() == tw && thumb.height() == th, "thumbnail size");
  } else {
    FUZZ_CHECK(!error.empty(), "a failed thumbnail says why");
  }

  zol::Bitmap24 reduced;
  error.clear();
  if (zol::decodeJpegReduced(path, 128, reduced, info, error)) {
    FUZZ_CHECK(header, "a decoded picture has a readable header");
    const auto target = zol::reducedSize(w, h, 128);
    FUZZ_CHECK(reduced.width() == (target ? target->width : w) &&
                   reduced.height() == (target ? target->height : h),
               "reduced size");
  } else {
    FUZZ_CHECK(!error.empty(), "a failed reduction says why");
  }

  zol::Bitmap24 full;
  error.clear();
  if (zol::decodeJpegFile(path, full, error)) {
    FUZZ_CHECK(header && full.width() == w && full.height() == h, "full picture size");
    FUZZ_CHECK(static_cast<long long>(w) * h <= zol::JpegLimits::kMaxFullPixels, "full size limit");
  } else {
    FUZZ_CHECK(!error.empty(), "a failed decode says why");
  }
  return 0;
}
