#pragma once
// The capture bitmap: 24 bits per pixel, bytes blue, green, red, rows top to bottom,
// each row padded to a multiple of 4 bytes (the layout of a Windows DIB row, and one
// QImage::Format_BGR888 can view without a copy). Its bytes may come from a BufferPool
// (capture-sized pictures reuse the blocks of earlier ones).

#include <cstddef>
#include <cstring>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "base/buffer_pool.h"

namespace zol {

class Bitmap24 {
 public:
  // Largest side accepted; keeps width * height * 3 far inside size_t and int.
  static constexpr int kMaxSide = 32768;

  Bitmap24() = default;
  // A width x height picture filled with white. Throws std::invalid_argument when a side is
  // below 1 or above kMaxSide.
  Bitmap24(int width, int height) { reset(width, height); }
  // The same, its bytes in a block of `pool` (given back to it when the bitmap goes).
  Bitmap24(int width, int height, BufferPool& pool) : pool_(&pool) { reset(width, height); }
  // The same with its bytes as they come (zero, or an earlier picture's): the caller sets
  // every one, copying pixels in and making the rest white with whiteOutside. A new block's
  // pages are left to be made present when first touched (see PagesInBackground).
  struct Unset {};
  Bitmap24(int width, int height, BufferPool& pool, Unset) : pool_(&pool) {
    resize(width, height, Pages::OnFirstTouch);
  }

  // A copy owns bytes of its own, from no pool.
  Bitmap24(const Bitmap24& other)
      : width_(other.width_), height_(other.height_), stride_(other.stride_), size_(other.size_) {
    if (size_) {
      PooledBlock(size_).swap(block_);
      std::memcpy(block_.data(), other.block_.data(), size_);
    }
  }
  // A copy whose bytes are in a block of `pool`.
  Bitmap24(const Bitmap24& other, BufferPool& pool)
      : width_(other.width_),
        height_(other.height_),
        stride_(other.stride_),
        size_(other.size_),
        pool_(&pool) {
    if (size_) {
      block_ = pool.take(size_);
      std::memcpy(block_.data(), other.block_.data(), size_);
    }
  }
  Bitmap24& operator=(const Bitmap24& other) {
    if (this != &other) {
      Bitmap24 copy(other);
      swap(copy);
    }
    return *this;
  }
  Bitmap24(Bitmap24&& other) noexcept { swap(other); }
  Bitmap24& operator=(Bitmap24&& other) noexcept {
    swap(other);
    return *this;
  }
  void swap(Bitmap24& other) noexcept {
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(stride_, other.stride_);
    std::swap(size_, other.size_);
    std::swap(pool_, other.pool_);
    block_.swap(other.block_);
  }

  // A new size, every byte white (also where a reused block held another picture).
  void reset(int width, int height) {
    resize(width, height, Pages::Present);
    std::memset(block_.data(), 0xFF, size_);
  }

  // Every byte outside columns left..right-1 of rows top..bottom-1 (clipped to the picture)
  // becomes white, the rows' padding too; the bytes inside keep theirs.
  void whiteOutside(int left, int top, int right, int bottom) {
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right > width_ ? width_ : right;
    bottom = bottom > height_ ? height_ : bottom;
    if (left >= right || top >= bottom) {
      std::memset(block_.data(), 0xFF, size_);
      return;
    }
    std::memset(block_.data(), 0xFF, stride_ * static_cast<std::size_t>(top));
    for (int y = top; y < bottom; ++y) {
      std::uint8_t* r = row(y);
      std::memset(r, 0xFF, 3 * static_cast<std::size_t>(left));
      std::memset(r + 3 * static_cast<std::size_t>(right), 0xFF,
                  stride_ - 3 * static_cast<std::size_t>(right));
    }
    std::memset(row(bottom - 1) + stride_, 0xFF,
                stride_ * static_cast<std::size_t>(height_ - bottom));
  }

  // From now on the bytes go to the system when the bitmap goes, not back to its pool.
  void leavePool() {
    block_.leavePool();
    pool_ = nullptr;
  }

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return size_ == 0; }
  std::size_t stride() const { return stride_; }
  std::size_t sizeBytes() const { return size_; }

  std::uint8_t* row(int y) { return block_.data() + stride_ * static_cast<std::size_t>(y); }
  const std::uint8_t* row(int y) const {
    return block_.data() + stride_ * static_cast<std::size_t>(y);
  }
  std::uint8_t* data() { return block_.data(); }
  const std::uint8_t* data() const { return block_.data(); }
  const PooledBlock& block() const { return block_; }

  void setPixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = row(y) + 3 * static_cast<std::size_t>(x);
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  // Each channel becomes 255 - value (the padding bytes too, which nobody reads).
  void invert() {
    std::uint8_t* p = block_.data();
    for (std::size_t i = 0; i < size_; ++i) p[i] = static_cast<std::uint8_t>(255 - p[i]);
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
  void resize(int width, int height, Pages pages) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
      throw std::invalid_argument("bitmap size out of range");
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t size = stride * static_cast<std::size_t>(height);
    if (block_.capacity() < size) {
      block_.reset();
      if (pool_)
        block_ = pool_->take(size, pages);
      else
        PooledBlock(size).swap(block_);
    }
    width_ = width;
    height_ = height;
    stride_ = stride;
    size_ = size;
  }

  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  std::size_t size_ = 0;
  BufferPool* pool_ = nullptr;
  PooledBlock block_;
};

}  // namespace zol
