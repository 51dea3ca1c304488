#include "base/buffer_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <system_error>

namespace zol {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t pageSize() {
  static const std::size_t size = [] {
    const long s = ::sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<std::size_t>(s) : std::size_t{4096};
  }();
  return size;
}

std::size_t roundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// Large blocks: anonymous pages of their own. From 2 MB on the block starts on a 2 MB
// boundary and is made of whole 2 MB stretches, each offered a huge page (a 4K picture is
// then 12 huge pages instead of ~6000 small ones); its pages are made present in one call
// rather than one fault per page. A tail of small pages after the last whole stretch would
// save under 2 MB but cost more than all the rest: on a virtual machine, making present and
// first writing the 1.9 MB of small pages past a 1080p picture's first 4 MB took 4-8 ms, the
// block of three huge pages under 1 ms all told.
std::uint8_t* mapPages(std::size_t& bytes, Pages pages) {
  const bool huge = bytes >= kHugePage;
  bytes = roundUp(bytes, huge ? kHugePage : pageSize());
  const std::size_t span = huge ? bytes + kHugePage : bytes;
  void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<std::uint8_t*>(p);
  if (!huge) return base;
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  auto* aligned = reinterpret_cast<std::uint8_t*>(roundUp(address, kHugePage));
  const std::size_t head = static_cast<std::size_t>(aligned - base);
  if (head) ::munmap(base, head);
  const std::size_t tail = span - head - bytes;
  if (tail) ::munmap(aligned + bytes, tail);
#ifdef MADV_HUGEPAGE
  ::madvise(aligned, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  if (pages == Pages::Present)
    ::madvise(aligned, bytes, MADV_POPULATE_WRITE);  // older kernels refuse: faults as usual
#endif
  return aligned;
}

std::uint8_t* allocate(std::size_t& bytes, Pages pages) {
  if (bytes >= BufferPool::kPageBlockBytes) return mapPages(bytes, pages);
  return static_cast<std::uint8_t*>(::operator new(bytes));
}

void deallocate(std::uint8_t* data, std::size_t bytes) {
  if (!data) return;
  if (bytes >= BufferPool::kPageBlockBytes)
    ::munmap(data, bytes);
  else
    ::operator delete(data);
}

}  // namespace

namespace detail {

struct PoolShelf {
  struct Kept {
    std::uint8_t* data;
    std::size_t capacity;
    BufferPool::Clock::time_point givenBack;
  };
  std::mutex mutex;
  std::vector<Kept> kept;
  bool open = true;  // false once the pool is gone: blocks given back go to the system

  // Takes the block back, or hands it to the system (returns false) when it is not kept.
  bool keep(std::uint8_t* data, std::size_t capacity) {
    if (capacity < BufferPool::kPageBlockBytes) return false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!open) return false;
    if (kept.size() >= BufferPool::kMaxKept) {
      // The smallest kept block makes room for this one when it is smaller.
      auto smallest = std::min_element(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return a.capacity < b.capacity;
      });
      if (smallest->capacity >= capacity) return false;
      deallocate(smallest->data, smallest->capacity);
      kept.erase(smallest);
    }
    kept.push_back({data, capacity, BufferPool::Clock::now()});
    return true;
  }

  template <typename Pred>
  std::size_t release(Pred pred) {
    std::vector<Kept> gone;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto split =
          std::stable_partition(kept.begin(), kept.end(), [&](const Kept& k) { return !pred(k); });
      gone.assign(split, kept.end());
      kept.erase(split, kept.end());
    }
    std::size_t bytes = 0;
    for (const Kept& k : gone) {
      deallocate(k.data, k.capacity);
      bytes += k.capacity;
    }
    return bytes;
  }
};

}  // namespace detail

PooledBlock::PooledBlock(std::size_t bytes) : PooledBlock(bytes, Pages::Present) {}

PooledBlock::PooledBlock(std::size_t bytes, Pages pages) {
  std::size_t capacity = bytes ? bytes : 1;
  data_ = allocate(capacity, pages);
  capacity_ = capacity;
  fresh_ = pages == Pages::OnFirstTouch && capacity >= BufferPool::kPageBlockBytes;
}

void PooledBlock::reset() {
  if (!data_) return;
  if (!shelf_ || !shelf_->keep(data_, capacity_)) deallocate(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
  shelf_.reset();
  fresh_ = false;
}

BufferPool::BufferPool() : shelf_(std::make_shared<detail::PoolShelf>()) {}

BufferPool::~BufferPool() {
  {
    std::lock_guard<std::mutex> lock(shelf_->mutex);
    shelf_->open = false;
  }
  releaseAll();
}

PooledBlock BufferPool::take(std::size_t bytes, Pages pages) {
  PooledBlock block;
  if (bytes >= kPageBlockBytes) {
    std::lock_guard<std::mutex> lock(shelf_->mutex);
    auto& kept = shelf_->kept;
    auto best = kept.end();
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->capacity >= bytes && (best == kept.end() || it->capacity < best->capacity)) best = it;
    if (best != kept.end()) {
      block.data_ = best->data;
      block.capacity_ = best->capacity;
      kept.erase(best);
    }
  }
  if (!block) {
    PooledBlock fresh(bytes, pages);
    block.swap(fresh);
  }
  block.shelf_ = shelf_;
  return block;
}

std::size_t BufferPool::releaseAll() {
  return shelf_->release([](const detail::PoolShelf::Kept&) { return true; });
}

std::size_t BufferPool::releaseGivenBackBefore(Clock::time_point cutoff) {
  return shelf_->release(
      [cutoff](const detail::PoolShelf::Kept& k) { return k.givenBack < cutoff; });
}

std::size_t BufferPool::keptBytes() const {
  std::lock_guard<std::mutex> lock(shelf_->mutex);
  std::size_t bytes = 0;
  for (const auto& k : shelf_->kept) bytes += k.capacity;
  return bytes;
}

std::size_t BufferPool::keptBlocks() const {
  std::lock_guard<std::mutex> lock(shelf_->mutex);
  return shelf_->kept.size();
}

BufferPool& captureBufferPool() {
  static BufferPool pool;
  return pool;
}

PagesInBackground::PagesInBackground(const PooledBlock& block) {
#ifdef MADV_POPULATE_WRITE
  if (!block.fresh()) return;
  try {
    thread_ = std::thread([data = block.data(), bytes = block.capacity()] {
      // Whole huge pages from the first: the caller's writes come from the start, once it has
      // the screen's first pixels, and find them present (where its own write comes first, the
      // page is made for it as it would be anyway).
      for (std::size_t start = 0; start < bytes; start += kHugePage)
        if (::madvise(data + start, std::min(kHugePage, bytes - start), MADV_POPULATE_WRITE) != 0)
          return;
    });
  } catch (const std::system_error&) {
    // No thread: the caller's own writes make the pages present, as they would anyway.
  }
#else
  (void)block;
#endif
}

PagesInBackground::~PagesInBackground() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace zol
