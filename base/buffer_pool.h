#pragma once
// Large byte blocks kept between captures. A capture needs a few picture-sized blocks (6 MB
// at 1080p, 25 MB at 4K); taking fresh pages for each of them costs a page fault and the
// zeroing of every page, each time. A pool keeps the blocks given back, hands them out again,
// and gives their pages back to the system only when asked (once the program has been idle
// for a while). Blocks of kPageBlockBytes and more come straight from the system's pages, so
// a release lowers the resident memory at once, whatever the C library keeps for itself.
// No Qt or X11 in here; thread-safe.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace zol {

class BufferPool;

// Whether a new block's pages are made present before it is handed out, or left to be made
// present when first touched (by the block's user, or a PagesInBackground beside it).
enum class Pages { Present, OnFirstTouch };

namespace detail {
struct PoolShelf;
}

// One block of bytes, owned; movable, not copyable. Destroyed (or reset), it goes back to the
// pool it came from, or to the system when it came from none or that pool is gone.
class PooledBlock {
 public:
  PooledBlock() = default;
  // A block of at least `bytes` that belongs to no pool. Throws std::bad_alloc.
  explicit PooledBlock(std::size_t bytes);
  PooledBlock(PooledBlock&& other) noexcept { swap(other); }
  PooledBlock& operator=(PooledBlock&& other) noexcept {
    PooledBlock(std::move(other)).swap(*this);
    return *this;
  }
  PooledBlock(const PooledBlock&) = delete;
  PooledBlock& operator=(const PooledBlock&) = delete;
  ~PooledBlock() { reset(); }

  std::uint8_t* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }
  explicit operator bool() const { return data_ != nullptr; }
  // Taken from the system with Pages::OnFirstTouch: its pages may not be present yet.
  bool fresh() const { return fresh_; }
  void reset();
  // From now on the block goes to the system when destroyed, not back to its pool.
  void leavePool() { shelf_.reset(); }
  void swap(PooledBlock& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
    std::swap(shelf_, other.shelf_);
    std::swap(fresh_, other.fresh_);
  }

 private:
  friend class BufferPool;
  PooledBlock(std::size_t bytes, Pages pages);
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::shared_ptr<detail::PoolShelf> shelf_;
  bool fresh_ = false;
};

class BufferPool {
 public:
  using Clock = std::chrono::steady_clock;
  // From this size on blocks are pages of their own (and are kept by the pool).
  static constexpr std::size_t kPageBlockBytes = std::size_t{1} << 20;
  // At most this many blocks are kept; a block given back beyond that goes to the system.
  static constexpr std::size_t kMaxKept = 4;

  BufferPool();
  ~BufferPool();
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // A block of at least `bytes`: the smallest kept block that is large enough, else a new
  // one, whose pages are made present first unless `pages` says otherwise. Its contents are
  // unspecified (a reused block holds what its last user left). Throws std::bad_alloc.
  PooledBlock take(std::size_t bytes, Pages pages = Pages::Present);

  // Gives the pages of every kept block back to the system; the bytes given back.
  std::size_t releaseAll();
  // The same for the kept blocks last given back before `cutoff`.
  std::size_t releaseGivenBackBefore(Clock::time_point cutoff);

  std::size_t keptBytes() const;
  std::size_t keptBlocks() const;

 private:
  std::shared_ptr<detail::PoolShelf> shelf_;
};

// The program's pool for capture-sized pictures (screen copies, clipboard copies).
BufferPool& captureBufferPool();

// Makes a fresh block's pages present on a thread of its own, from the block's end towards
// its start, while the caller fills the block from its start; the thread is joined when this
// goes (before the block may go). Where first touching a page is slow (a virtual machine
// whose host took back the memory an idle program gave up: about 2 ms per MB), those faults
// then overlap the caller's own work, such as waiting for the X server's answers, instead of
// preceding it. Making a page present never changes its bytes, so the caller may write
// anywhere meanwhile. Nothing happens for a block that is not fresh, on a kernel that cannot
// make pages present on request, or when no thread can be started.
class PagesInBackground {
 public:
  explicit PagesInBackground(const PooledBlock& block);
  ~PagesInBackground();
  PagesInBackground(const PagesInBackground&) = delete;
  PagesInBackground& operator=(const PagesInBackground&) = delete;

 private:
  std::thread thread_;
};

}  // namespace zol
