#pragma once
// Capture-like JPEG files for the viewer's measurements: 1920 x 1080, quality 80, with window
// frames, text-like rows and gradients, so that they compress like real screen captures.

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zol::bench {

inline std::vector<std::uint8_t> captureLikeJpeg(int w, int h, int seed) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      const int window = ((x / 480) + (y / 270) + seed) % 4;
      const bool titleBar = (y % 270) < 24;
      const bool textRow = (y % 18) < 11 && ((x * 7 + y * 3 + seed) % 13) < 6 && (x % 480) > 20;
      int r = 40 + window * 50, g = 60 + (x * 100) / w, b = 90 + (y * 120) / h;
      if (titleBar) { r = 30; g = 60 + window * 30; b = 140; }
      if (textRow && !titleBar) { r /= 4; g /= 4; b /= 4; }
      p[0] = static_cast<std::uint8_t>(r);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(b);
    }
  }
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 80, TRUE);
  c.dct_method = JDCT_FLOAT;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &rgb[static_cast<std::size_t>(c.next_scanline) * w * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<std::uint8_t> out(buf, buf + size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

}  // namespace zol::bench
