#pragma once
// Arithmetic of screen capture that needs no display: frame bounds, clipping and the
// conversion of X server pixel rows and of compositors' frames into the capture bitmap.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/bitmap24.h"
#include "base/geometry.h"

namespace zol {

// Client-side decoration drawn outside the visible window (_GTK_FRAME_EXTENTS: a shadow).
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// The visible bounds of a window: its window-manager frame, less the client's invisible
// shadow on every side where the client reaches the frame's edge (a frame that draws
// its own border there keeps it). `client` is in the same coordinates as `frame`.
Rect visibleFrame(const Rect& frame, const Rect& client, const FrameExtents& shadow);

// The common part of two rectangles, or nullopt when they do not overlap.
std::optional<Rect> intersect(const Rect& a, const Rect& b);

// How an X server lays out the pixels of a Z-format image.
struct ZPixmapLayout {
  int bitsPerPixel = 32;  // 16, 24 or 32
  bool msbFirst = false;  // image byte order
  std::uint32_t redMask = 0xFF0000, greenMask = 0x00FF00, blueMask = 0x0000FF;
  std::size_t stride = 0;  // bytes from one row to the next
};

// Copies a width x height Z-format image into `into` with its top-left corner at
// (dstX, dstY); the rectangle must lie inside `into`. False (and nothing written) for a
// layout it cannot read: other pixel sizes, an empty colour mask, a too short stride.
bool copyZPixmap(const std::uint8_t* src, const ZPixmapLayout& layout, int width, int height,
                 Bitmap24& into, int dstX, int dstY);

// A picture of `height` rows read in bands of rows, each band at most `bandBytes` bytes of
// rows `stride` bytes apart (one row where a row alone is longer): every band `rowsPerBand`
// rows but the last, which holds what is left.
struct RowBands {
  int height = 0;
  int rowsPerBand = 1;
  struct Band {
    int top;   // the band's first row
    int rows;  // how many rows it holds
  };
  int count() const { return (height + rowsPerBand - 1) / rowsPerBand; }
  // Band n (0 <= n < count()), never reaching past the picture's last row.
  Band band(int n) const;
};
RowBands rowBands(int height, std::size_t stride, std::size_t bandBytes);

// Byte order of one pixel in memory, for the shared-memory formats compositors hand out.
struct ShmPixelLayout {
  int bytes;             // per pixel
  int blue, green, red;  // byte offsets
};

// The layout of a wl_shm format code (ARGB8888 0, XRGB8888 1, else a little-endian fourcc:
// XRGB8888 is B,G,R,X in memory), or nullopt for a format the capture cannot read.
std::optional<ShmPixelLayout> shmPixelLayout(std::uint32_t format);

// One output's picture as the compositor copied it: rows `stride` bytes apart, the top row
// first, or the bottom row first when the frame is y-inverted. `transform` is the output's
// (wl_output): 0 as it is, 1, 2, 3 turned by 90, 180, 270 degrees, 4 to 7 the same mirrored
// left to right after turning; the frame holds the output's pixels before the turn, and the
// user sees them turned (the reading grim and the compositors' own tools share).
struct CompositorFrame {
  const std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  ShmPixelLayout layout{4, 0, 1, 2};
  bool yInverted = false;
  int transform = 0;
};

// Copies the part of `frame` that lies inside `region` into `into`, whose pixel (0,0) is
// region's top-left corner. `place` is where the frame's pixels lie in the desktop, turned
// as the user sees them (one pixel each: its size the frame's, width and height swapped for
// a quarter turn); the rest of `into` is left as it is.
void copyCompositorFrame(const CompositorFrame& frame, const Rect& place, const Rect& region,
                         Bitmap24& into);

// Where a window's own buffer goes: the first of `places` (its surface, then its whole
// frame) that is `width` x `height`, the buffer's size as the user sees it, on both sides.
// nullopt where none is: a buffer of a size the window no longer has (mid-resize) would be
// read with the wrong rows.
std::optional<Rect> ownBufferPlace(int width, int height, const std::vector<Rect>& places);

}  // namespace zol
