#pragma once
// JPEG decoding for the viewer through libjpeg. Thumbnails use the library's DCT scaling
// (scale_num / scale_denom), so a large capture is decoded at 1/8 of its size or near it and
// averaged down row by row: no full-size picture is ever held for a thumbnail. Decoding
// errors (also a file that ends early) fail cleanly; the library's memory is capped, and
// headers claiming absurd sizes are refused before any picture memory is taken.

#include <string>

#include "base/bitmap24.h"

namespace zol {

struct JpegLimits {
  // Largest picture decoded at full size (the picture pane): 64 megapixels.
  static constexpr long long kMaxFullPixels = 1LL << 26;
  // Largest picture a thumbnail is made of (decoded scaled): 512 megapixels.
  static constexpr long long kMaxThumbnailPixels = 1LL << 29;
  // Cap on libjpeg's own working memory (progressive pictures buffer whole coefficient sets).
  static constexpr long kMaxLibraryMemory = 256L * 1024 * 1024;
};

// The whole picture at its own size. False with `error` set when the file cannot be read or
// decoded, or is larger than kMaxFullPixels.
bool decodeJpegFile(const std::string& path, Bitmap24& out, std::string& error);

// How a thumbnail was decoded: the library's scaled output size before averaging.
struct JpegDecodeInfo {
  int sourceWidth = 0, sourceHeight = 0;
  int decodedWidth = 0, decodedHeight = 0;
};

// The thumbnail picture of a JPEG file: reduced to thumbnailBitmapSize() when a side exceeds
// 100 pixels, otherwise the picture as it is.
bool decodeJpegThumbnail(const std::string& path, Bitmap24& out, JpegDecodeInfo& info,
                         std::string& error);

// The same with a longest side of `longSide` instead of 100 (reducedSize); a picture that fits
// is decoded as it is.
bool decodeJpegReduced(const std::string& path, int longSide, Bitmap24& out, JpegDecodeInfo& info,
                       std::string& error);

// Only the header: the picture's size.
bool readJpegSize(const std::string& path, int& width, int& height, std::string& error);

}  // namespace zol
