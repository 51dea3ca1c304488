#pragma once
// How the preview's picture box shows a picture: scaled down into the box keeping the aspect
// ratio (the scaled side cut to whole pixels), never enlarged, as a plain stretch.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bitmap24.h"

namespace zol {

struct FitSize {
  int width = 0, height = 0;
  bool operator==(const FitSize& o) const { return width == o.width && height == o.height; }
};

inline FitSize fitProportional(int width, int height, int boxWidth, int boxHeight) {
  if (width <= 0 || height <= 0) return {0, 0};
  if (width <= boxWidth && height <= boxHeight) return {width, height};
  // Compare width/height with boxWidth/boxHeight without rounding.
  const long long lw = width, lh = height;
  if (lw * boxHeight >= lh * boxWidth) {
    const long long h = lh * boxWidth / lw;
    return {boxWidth, static_cast<int>(h < 1 ? 1 : h)};
  }
  const long long w = lw * boxHeight / lh;
  return {static_cast<int>(w < 1 ? 1 : w), boxHeight};
}

// `picture` stretched to width x height, each pixel the picture's pixel nearest its centre
// (no smoothing: a 4K capture would cost far more), written as 32-bit values 0xFFRRGGBB (a
// QImage::Format_RGB32 row) into rows `stride` values apart from `out`.
inline void stretchToRgb32(const Bitmap24& picture, int width, int height, std::uint32_t* out,
                           std::size_t stride) {
  if (picture.empty() || width <= 0 || height <= 0) return;
  const long long sw = picture.width(), sh = picture.height();
  std::vector<std::size_t> column(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x)
    column[static_cast<std::size_t>(x)] =
        3 * static_cast<std::size_t>((2LL * x + 1) * sw / (2LL * width));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = picture.row(static_cast<int>((2LL * y + 1) * sh / (2LL * height)));
    std::uint32_t* dst = out + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = src + column[static_cast<std::size_t>(x)];  // B, G, R
      dst[x] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
  }
}

}  // namespace zol
