#pragma once
// Shared memory a compositor copies a picture into: a memfd mapped here and the wl_buffer
// made of it, given back together; or one a client draws into for the compositor. Used by the
// wlroots screen service (screen_wlr_wayland.cpp) and the layer shell panel
// (platform/overlay/corner_panel_layer_wayland.cpp).

#include <cstddef>
#include <cstdint>
#include <memory>

struct wl_buffer;
struct wl_shm;

namespace zol {

class ShmBuffer {
 public:
  // A buffer of `stride` * `height` bytes for `width` x `height` pixels of the wl_shm
  // `format`, its pages made at once (faulting them in one by one later costs more than a
  // copy into them). Null when the memory cannot be made or mapped. `name` names the memfd.
  static std::unique_ptr<ShmBuffer> create(wl_shm* shm, const char* name, std::uint32_t format,
                                           std::uint32_t width, std::uint32_t height,
                                           std::uint32_t stride);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  std::uint32_t format() const { return format_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t stride() const { return stride_; }
  const std::uint8_t* pixels() const { return static_cast<const std::uint8_t*>(pixels_); }
  std::uint8_t* pixels() { return static_cast<std::uint8_t*>(pixels_); }
  wl_buffer* buffer() const { return buffer_; }

 private:
  ShmBuffer() = default;

  std::uint32_t format_ = 0, width_ = 0, height_ = 0, stride_ = 0;
  int fd_ = -1;
  void* pixels_ = nullptr;  // mapped when not null
  std::size_t size_ = 0;
  wl_buffer* buffer_ = nullptr;
};

}  // namespace zol
