#pragma once
// Pictures as rows of 32-bit pixels in memory, `stride` bytes apart, with or without alpha:
// as KWin's screenshot interface hands them out, and as the PNG reader lays its rows. No Qt
// in this header. KWin's format numbers, below, are the one part of KWin's own.

#include <cstddef>
#include <cstdint>
#include <optional>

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

// KWin names an answer's pixel format by its number in QImage::Format. The 32-bit ones,
// whose rows convert as they lie in memory:
inline constexpr unsigned kKWinRGB32 = 4;                // B,G,R,X on a little-endian machine
inline constexpr unsigned kKWinARGB32 = 5;               // B,G,R,A, straight alpha (little-endian)
inline constexpr unsigned kKWinARGB32Premultiplied = 6;  // B,G,R,A, premultiplied (little-endian)
inline constexpr unsigned kKWinRGBX8888 = 16;            // R,G,B,X
inline constexpr unsigned kKWinRGBA8888 = 17;            // R,G,B,A, straight alpha
inline constexpr unsigned kKWinRGBA8888Premultiplied = 18;  // R,G,B,A, premultiplied

// The byte order and alpha of rows in `format` on a machine of the given byte order, or
// nullopt when such rows have to go through a general converter first (other formats, and
// the ARGB32 kinds on a big-endian machine, where they lie as A,R,G,B).
struct RawPixels {
  RawPicture::Channels channels;
  RawPicture::Alpha alpha;
};
std::optional<RawPixels> kwinDirectPixels(unsigned format, bool littleEndian);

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
