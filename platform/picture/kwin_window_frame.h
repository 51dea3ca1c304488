#pragma once
// A window's frame inside KWin's picture of the window. No Qt in this header.
//
// KWin pictures a window over the whole area its decoration paints: with Breeze that is
// the frame (title bar and borders) and, around it, the shadow and outline the decoration
// draws outside the frame, in translucent pixels. KWin 5.27 does so whatever the caller
// asks (it knows no include-shadow); later versions leave the padding out when asked. The
// answer names the window (windowId) and the picture's scale, and KWin's window
// information gives the frame's size, but nothing tells on which sides the padding lies:
// Breeze's shadow falls further below the window than above it. The frame is therefore
// placed where the picture's opaque pixels are: a decoration's shadow and outline are
// translucent.

#include <cstdint>
#include <optional>

#include "base/bitmap24.h"
#include "base/geometry.h"
#include "platform/picture/raw_picture.h"

namespace zol {

// The smallest rectangle holding every fully opaque pixel of a picture, gathered row by
// row as the rows arrive. Every pixel of a layout without alpha is opaque.
class OpaqueBounds {
 public:
  // Adds row `y` of a picture of this layout (layout.width pixels at `row`).
  void addRow(const RawPicture& layout, const std::uint8_t* row, int y);
  // The rectangle (right and bottom exclusive), or nullopt while no opaque pixel was seen.
  std::optional<Rect> bounds() const;

 private:
  bool any_ = false;
  Rect box_;
};

// The frame's place in a picture of pictureWidth x pictureHeight pixels. The frame's size
// comes from KWin in logical pixels (frameWidth x frameHeight) and becomes the picture's
// at `scale`, rounded to the nearest pixel. On each axis where the picture is larger, the
// frame covers all of `opaque` (the picture's opaque pixels) with one of its edges on theirs:
// both where they fill the frame; else (a window translucent at an edge) the one that
// leaves the frame nearer the picture's middle; the middle itself when nothing is opaque.
// The whole picture, unchanged, when
// nothing needs cutting or the frame cannot be placed: the picture is no larger than the
// frame, the frame's size or scale is unusable, or the opaque pixels reach further than the
// frame does.
Rect windowFrameInPicture(int pictureWidth, int pictureHeight, double frameWidth,
                          double frameHeight, double scale, const std::optional<Rect>& opaque);

// The pixels of `part` (inside `picture`, not empty) as a picture of their own.
Bitmap24 pictureArea(const Bitmap24& picture, const Rect& part);

}  // namespace zol
