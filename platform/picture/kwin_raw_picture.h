#pragma once
// Pictures as KWin's screenshot interface hands them out: rows of 32-bit pixels in memory,
// `stride` bytes apart, with or without alpha. No Qt in this header.

#include <cstddef>
#include <cstdint>

#include "base/bitmap24.h"

namespace zol {

struct RawPicture {
  // Byte order of one pixel in memory.
  enum class Channels { BGRA, RGBA };
  // What the fourth byte means: nothing (an opaque picture), alpha with the colour as it is,
  // or alpha already multiplied into the colour.
  enum class Alpha { Ignored, Straight, Premultiplied };

  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  Channels channels = Channels::BGRA;
  Alpha alpha = Alpha::Ignored;
};

// The bytes a picture of this layout takes (stride x height), or 0 when the layout is
// unusable: a side below 1 or above Bitmap24::kMaxSide, or a stride shorter than a row.
std::size_t rawPictureBytes(const RawPicture& layout);

// One row of `layout.width` pixels from `in` as B,G,R bytes at `out`, laid over white as
// rawPictureToBitmap does.
void rawRowToBgr(const RawPicture& layout, const std::uint8_t* in, std::uint8_t* out);

// The picture as a capture bitmap. Pixels that are not opaque are laid over white (what
// shows through them depends on what lies behind the window, which the picture does not
// hold; white is the colour of a capture's uncovered parts). Throws std::invalid_argument
// when the layout is unusable or `size` is below rawPictureBytes(layout).
Bitmap24 rawPictureToBitmap(const RawPicture& layout, const std::uint8_t* data, std::size_t size);

}  // namespace zol
