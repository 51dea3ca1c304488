/*
 * Makes a memfd, maps it here and wraps it in a wl_buffer, so that this process and the compositor
 * see the same pages; the destructor gives all three back.
 */
#include "platform/wayland/shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace zol {

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, const char* name, std::uint32_t format,
                                             std::uint32_t width, std::uint32_t height,
                                             std::uint32_t stride) {
  std::unique_ptr<ShmBuffer> b(new ShmBuffer);
  b->format_ = format;
  b->width_ = width;
  b->height_ = height;
  b->stride_ = stride;
  // The cast comes first so that the product is computed in size_t and not in 32 bits.
  b->size_ = static_cast<std::size_t>(stride) * height;
  b->fd_ = memfd_create(name, MFD_CLOEXEC);
  // An early return destroys b, whose destructor releases only what was made so far.
  if (b->fd_ < 0 || ftruncate(b->fd_, static_cast<off_t>(b->size_)) != 0) return nullptr;
  void* pixels =
      mmap(nullptr, b->size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, b->fd_, 0);
  if (pixels == MAP_FAILED) return nullptr;
  // Stored only after the check: MAP_FAILED is not null, so the destructor would otherwise try to
  // unmap it.
  b->pixels_ = pixels;
  wl_shm_pool* pool = wl_shm_create_pool(shm, b->fd_, static_cast<std::int32_t>(b->size_));
  b->buffer_ = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(width),
                                         static_cast<std::int32_t>(height),
                                         static_cast<std::int32_t>(stride), format);
  wl_shm_pool_destroy(pool);  // the buffer keeps the memory
  return b;
}

ShmBuffer::~ShmBuffer() {
  if (buffer_) wl_buffer_destroy(buffer_);
  if (pixels_) munmap(pixels_, size_);
  if (fd_ >= 0) close(fd_);
}

}  // namespace zol
