#include "platform/system/memory.h"

#include <cstdlib>  // (defines __GLIBC__ on the GNU C library)

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zol {

void keepLargeBlocksReturnable() {
#if defined(__GLIBC__)
  // A fixed bound also ends the C library's own moving of its trim bound.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnPagesFromBytes));
  // Free memory at the heaps' ends stays with them up to this much, instead of going back at
  // every free (a capture frees and takes again many blocks below the bound above: giving
  // their pages back each time costs a flush and a page fault per page, over and over).
  // The idle step hands it back.
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptHeapBytes));
#endif
}

void returnFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

std::size_t releaseIdleMemory(BufferPool& pool) {
  const std::size_t bytes = pool.releaseAll();
  returnFreeMemory();
  return bytes;
}

}  // namespace zol
