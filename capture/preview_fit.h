#pragma once
// How the preview's picture box shows a picture: scaled down into the box keeping the aspect
// ratio (the scaled side cut to whole pixels), never enlarged.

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

}  // namespace zol
