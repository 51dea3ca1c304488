#pragma once
// Giving memory back to the system. A resident program should return to its idle footprint
// after a capture: the capture bitmap, the X server's reply and the image conversions are
// large (6 to 33 MB each) and short-lived. No Qt or X11 in this header.

#include <cstddef>

namespace zol {

// Blocks of at least this size get pages of their own from the system, returned as soon
// as they are freed. A capture row is 11.5 kB at 4K: only whole pictures pass this.
constexpr std::size_t kOwnPagesFromBytes = 1 << 20;

// At program start, before large blocks are made: serves blocks of kOwnPagesFromBytes and
// more from pages of their own. (The C library would otherwise raise this bound to the size
// of the largest block freed so far, and keep freed capture bitmaps in its heap for good.)
void keepLargeBlocksReturnable();

// Hands freed memory that the C library still holds back to the system; after a capture.
void returnFreeMemory();

}  // namespace zol
