#pragma once
// Capture-like JPEG files for the viewer's measurements: 1920 x 1080, quality 80, with window
// frames, text-like rows and gradients, so that they compress like real screen captures.

#include <cstdint>
#include <vector>

#include "base/bitmap24.h"
#include "capture/jpeg_writer.h"

namespace zol::bench {

// Written by the program's own JPEG writer, as real captures are.
inline std::vector<std::uint8_t> captureLikeJpeg(int w, int h, int seed) {
  Bitmap24 picture(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int window = ((x / 480) + (y / 270) + seed) % 4;
      const bool titleBar = (y % 270) < 24;
      const bool textRow = (y % 18) < 11 && ((x * 7 + y * 3 + seed) % 13) < 6 && (x % 480) > 20;
      int r = 40 + window * 50, g = 60 + (x * 100) / w, b = 90 + (y * 120) / h;
      if (titleBar) {
        r = 30;
        g = 60 + window * 30;
        b = 140;
      }
      if (textRow && !titleBar) {
        r /= 4;
        g /= 4;
        b /= 4;
      }
      picture.setPixel(x, y, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                       static_cast<std::uint8_t>(b));
    }
  }
  return encodeJpeg(picture);
}

}  // namespace zol::bench
