#pragma once
// Giving memory back to the system. A resident program should return to its idle footprint
// once its captures are over: the capture bitmap and the clipboard's copy are large (6 to
// 25 MB each). They are kept between captures in a row (a fresh block costs a page fault per
// page) and given back when the program has been idle for a moment. No Qt or X11 in here.

#include <cstddef>

#include "base/buffer_pool.h"

namespace zol {

// Blocks of at least this size get pages of their own from the system, returned as soon
// as they are freed. A capture row is 11.5 kB at 4K: only whole pictures pass this.
constexpr std::size_t kOwnPagesFromBytes = 1 << 20;

// Free heap memory kept for reuse between captures (given back by the idle step).
constexpr std::size_t kKeptHeapBytes = std::size_t{32} << 20;

// At program start, before large blocks are made: serves blocks of kOwnPagesFromBytes and
// more from pages of their own (the C library would otherwise raise this bound to the size
// of the largest block freed so far, and keep freed capture bitmaps in its heap for good),
// and lets the heaps keep up to kKeptHeapBytes of free memory until the idle step.
void keepLargeBlocksReturnable();

// Hands freed memory that the C library still holds back to the system.
void returnFreeMemory();

// The step of a program that has been idle for a while: the blocks `pool` keeps for the next
// capture and the C library's free memory go back to the system. The bytes of pool blocks
// given back.
std::size_t releaseIdleMemory(BufferPool& pool);

// How long a program stays idle after a capture before it takes that step: captures in a
// row reuse their blocks, and the memory is back well before the user looks at it again.
constexpr int kIdleReleaseMs = 2000;

}  // namespace zol
