#include "platform/system/memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/buffer_pool.h"
#include "test_support.h"

namespace zol {
namespace {

using test::residentBytes;

constexpr long kMB = 1L << 20;

constexpr bool kCLibraryHeap = !test::kSanitizedAllocator;

// The idle step gives back both kinds of memory a capture leaves behind: the large blocks
// the pool keeps for the next capture, and the free holes inside the C library's heap (the
// many small blocks of a screen copy and an encoding, freed between blocks still in use).
TEST(MemoryRelease, TheIdleStepLowersTheResidentMemory) {
  if (residentBytes() < 0) GTEST_SKIP() << "no /proc/self/statm";
  BufferPool pool;
  constexpr long kPoolBytes = 64 * kMB;
  {
    PooledBlock blocks[4];
    for (PooledBlock& b : blocks) {
      b = pool.take(kPoolBytes / 4);
      std::memset(b.data(), 0x5A, kPoolBytes / 4);
    }
  }
  ASSERT_GE(pool.keptBytes(), static_cast<std::size_t>(kPoolBytes));

  // 48 MB of heap blocks, each followed by one as large that stays: freed, they leave holes
  // the heap cannot shrink past on its own. (A small pin would be served from the small free
  // blocks earlier code left anywhere in the heap, and the pieces would merge into the heap's
  // top, given back at their free already.)
  const long kHoleBytes = kCLibraryHeap ? 48 * kMB : 0;
  constexpr std::size_t kPiece = 48 * 1024;
  std::vector<void*> pieces, pins;
  for (long done = 0; done < kHoleBytes; done += static_cast<long>(kPiece)) {
    void* p = std::malloc(kPiece);
    ASSERT_TRUE(p);
    std::memset(p, 0xA5, kPiece);
    pieces.push_back(p);
    pins.push_back(std::malloc(kPiece));
  }
  for (void* p : pieces) std::free(p);

  const long before = residentBytes();
  const std::size_t released = releaseIdleMemory(pool);
  const long after = residentBytes();
  EXPECT_GE(released, static_cast<std::size_t>(kPoolBytes));
  EXPECT_EQ(pool.keptBytes(), 0u);
  // Most of both went back: the pool's blocks but for what else the process touched
  // meanwhile (a sanitizer's own bookkeeping, a few hundred kB), the heap's holes but for
  // their edges.
  EXPECT_GE(before - after, kPoolBytes * 15 / 16 + kHoleBytes * 3 / 4)
      << "resident before " << before / kMB << " MB, after " << after / kMB << " MB";
  for (void* p : pins) std::free(p);
}

}  // namespace
}  // namespace zol
