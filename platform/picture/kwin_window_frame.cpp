#include "platform/picture/kwin_window_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zol {

void OpaqueBounds::addRow(const RawPicture& layout, const std::uint8_t* row, int y) {
  int first = 0, last = layout.width - 1;
  if (layout.alpha != RawPicture::Alpha::Ignored) {
    // The fourth byte is alpha in both byte orders.
    const auto opaqueAt = [row](int x) { return row[4 * static_cast<std::size_t>(x) + 3] == 255; };
    while (first <= last && !opaqueAt(first)) ++first;
    while (last > first && !opaqueAt(last)) --last;
  }
  if (first > last) return;
  if (!any_) {
    box_ = Rect{first, y, last + 1, y + 1};
    any_ = true;
    return;
  }
  box_.left = std::min(box_.left, first);
  box_.right = std::max(box_.right, last + 1);
  box_.top = std::min(box_.top, y);
  box_.bottom = std::max(box_.bottom, y + 1);
}

std::optional<Rect> OpaqueBounds::bounds() const {
  if (!any_) return std::nullopt;
  return box_;
}

namespace {

// The frame's start on one axis of `picture` pixels, for a frame of `frame` pixels
// (below `picture`) that must hold the opaque pixels begin..end-1 (none when begin >= end);
// nullopt when no place does.
std::optional<int> frameStart(int picture, int frame, int begin, int end) {
  const int middle = (picture - frame) / 2;
  if (begin >= end) return middle;
  // Where the frame's far edge meets the last opaque pixel, and where its near edge meets
  // the first (the same place when they fill the frame).
  const int lowest = std::max(0, end - frame);
  const int highest = std::min(picture - frame, begin);
  if (lowest > highest) return std::nullopt;
  return std::abs(middle - lowest) < std::abs(highest - middle) ? lowest : highest;
}

// Logical pixels at `scale` as the picture's pixels; 0 when unusable.
int picturePixels(double logical, double scale) {
  const double pixels = logical * scale;
  if (!std::isfinite(pixels) || pixels < 0.5 || pixels > Bitmap24::kMaxSide) return 0;
  return static_cast<int>(std::lround(pixels));
}

}  // namespace

Rect windowFrameInPicture(int pictureWidth, int pictureHeight, double frameWidth,
                          double frameHeight, double scale, const std::optional<Rect>& opaque) {
  const Rect whole{0, 0, pictureWidth, pictureHeight};
  const int width = picturePixels(frameWidth, scale);
  const int height = picturePixels(frameHeight, scale);
  if (width == 0 || height == 0) return whole;
  const Rect o = opaque.value_or(Rect{});  // an empty rectangle: no opaque pixel
  std::optional<int> left = 0, top = 0;
  if (width < pictureWidth) left = frameStart(pictureWidth, width, o.left, o.right);
  if (height < pictureHeight) top = frameStart(pictureHeight, height, o.top, o.bottom);
  if (!left || !top) return whole;
  return Rect{*left, *top, *left + std::min(width, pictureWidth),
              *top + std::min(height, pictureHeight)};
}

Bitmap24 pictureArea(const Bitmap24& picture, const Rect& part) {
  if (part.left < 0 || part.top < 0 || part.right > picture.width() ||
      part.bottom > picture.height() || part.width() < 1 || part.height() < 1)
    throw std::invalid_argument("area outside the picture");
  Bitmap24 out(part.width(), part.height());
  for (int y = 0; y < part.height(); ++y)
    std::memcpy(out.row(y), picture.row(part.top + y) + 3 * static_cast<std::size_t>(part.left),
                3 * static_cast<std::size_t>(part.width()));
  return out;
}

}  // namespace zol
