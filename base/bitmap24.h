#pragma once
// The capture bitmap: 24 bits per pixel, bytes blue, green, red, rows top to bottom,
// each row padded to a multiple of 4 bytes (the layout of a Windows DIB row, and one
// QImage::Format_BGR888 can view without a copy).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zol {

class Bitmap24 {
 public:
  // Largest side accepted; keeps width * height * 3 far inside size_t and int.
  static constexpr int kMaxSide = 32768;

  Bitmap24() = default;
  // A width x height picture filled with white. Throws std::invalid_argument when a side is
  // below 1 or above kMaxSide.
  Bitmap24(int width, int height) { reset(width, height); }

  void reset(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
      throw std::invalid_argument("bitmap size out of range");
    width_ = width;
    height_ = height;
    stride_ = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    data_.assign(stride_ * static_cast<std::size_t>(height), 0xFF);
  }

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return data_.empty(); }
  std::size_t stride() const { return stride_; }
  std::size_t sizeBytes() const { return data_.size(); }

  std::uint8_t* row(int y) { return data_.data() + stride_ * static_cast<std::size_t>(y); }
  const std::uint8_t* row(int y) const { return data_.data() + stride_ * static_cast<std::size_t>(y); }
  std::uint8_t* data() { return data_.data(); }
  const std::uint8_t* data() const { return data_.data(); }

  void setPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = row(y) + 3 * static_cast<std::size_t>(x);
    p[0] = b; p[1] = g; p[2] = r;
  }
  // Each channel becomes 255 - value (the padding bytes too, which nobody reads).
  void invert() {
    for (auto& v : data_) v = static_cast<std::uint8_t>(255 - v);
  }
  // The same for the pixels of columns left..right-1 and rows top..bottom-1 only (clipped
  // to the picture).
  void invert(int left, int top, int right, int bottom) {
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right > width_ ? width_ : right;
    bottom = bottom > height_ ? height_ : bottom;
    if (left >= right || top >= bottom) return;
    for (int y = top; y < bottom; ++y) {
      std::uint8_t* p = row(y) + 3 * static_cast<std::size_t>(left);
      std::uint8_t* const end = row(y) + 3 * static_cast<std::size_t>(right);
      for (; p != end; ++p) *p = static_cast<std::uint8_t>(255 - *p);
    }
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> data_;
};

}  // namespace zol
