/*
 * Clips rectangles and repacks rows of pixels into the capture bitmap's three bytes B, G, R. Two
 * paths lead there: copyZPixmap finds the colours through bit masks, copyCompositorFrame through
 * byte offsets of the kind shmPixelLayout returns, and both have a faster route for four-byte
 * B,G,R,X pixels. Nothing is kept between calls, and rows are written straight into the caller's
 * bitmap, which must already be large enough. Right and bottom edges are exclusive.
 */
#include "platform/screen/screen_math.h"

#include <algorithm>
#include <cstring>

namespace zol {

Rect visibleFrame(const Rect& frame, const Rect& client, const FrameExtents& shadow) {
  Rect r = frame;
  // With frame.left and client.left both 100 and a shadow of 26, the edge moves to 126; a client
  // starting at 110 leaves it at 100. The max keeps a client that sticks out of the frame from
  // widening the result: 90 with a shadow of 5 gives 95, which becomes 100.
  if (client.left <= frame.left) r.left = std::max(frame.left, client.left + shadow.left);
  if (client.top <= frame.top) r.top = std::max(frame.top, client.top + shadow.top);
  if (client.right >= frame.right) r.right = std::min(frame.right, client.right - shadow.right);
  if (client.bottom >= frame.bottom)
    r.bottom = std::min(frame.bottom, client.bottom - shadow.bottom);
  return r;
}

std::optional<Rect> intersect(const Rect& a, const Rect& b) {
  const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  // Rectangles that merely touch, one ending at x 100 and the other starting there, count as no
  // overlap. A returned rectangle is thus at least one pixel wide and high.
  if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
  return r;
}

namespace {

struct Channel {
  int shift = 0;
  std::uint32_t max = 0;  // the mask shifted down
};

std::optional<Channel> channelOf(std::uint32_t mask) {
  // A zero mask has no set bit to end the loop below, and would give scaled a max of 0 to divide
  // by.
  if (mask == 0) return std::nullopt;
  Channel c;
  // 0xF800 is shifted 11 times and leaves a max of 0x1F.
  while (!(mask & 1u)) {
    mask >>= 1;
    ++c.shift;
  }
  c.max = mask;
  return c;
}

std::uint8_t scaled(std::uint32_t pixel, const Channel& c) {
  const std::uint32_t v = (pixel >> c.shift) & c.max;
  if (c.max == 0xFF) return static_cast<std::uint8_t>(v);
  // Adding half of max rounds to the nearest value: 16 of 31 gives (4080 + 15) / 31 = 132. The
  // product is 64 bits wide because a wide mask's value times 255 can overflow 32 bits.
  return static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) * 255 + c.max / 2) / c.max);
}

std::uint32_t readPixel(const std::uint8_t* p, int bytes, bool msbFirst) {
  std::uint32_t v = 0;
  if (msbFirst) {
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  } else {
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  }
  return v;
}

}  // namespace

bool copyZPixmap(const std::uint8_t* src, const ZPixmapLayout& layout, int width, int height,
                 Bitmap24& into, int dstX, int dstY) {
  const int bpp = layout.bitsPerPixel;
  if (bpp != 16 && bpp != 24 && bpp != 32) return false;
  // An empty image succeeds before its stride and masks are looked at, though an unsupported pixel
  // size has already failed.
  if (width <= 0 || height <= 0) return true;
  const int bytes = bpp / 8;
  if (layout.stride < static_cast<std::size_t>(width) * bytes) return false;
  const auto red = channelOf(layout.redMask);
  const auto green = channelOf(layout.greenMask);
  const auto blue = channelOf(layout.blueMask);
  // The last refusal: it must stay ahead of the row loop, since false promises an untouched
  // bitmap.
  if (!red || !green || !blue) return false;

  const bool plainBgrx = bpp == 32 && !layout.msbFirst && layout.redMask == 0xFF0000 &&
                         layout.greenMask == 0xFF00 && layout.blueMask == 0xFF;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = src + layout.stride * static_cast<std::size_t>(y);
    std::uint8_t* d = into.row(dstY + y) + 3 * static_cast<std::size_t>(dstX);
    if (plainBgrx) {
      // Bytes B, G, R, X: the common 24/32-bit depth on a little-endian server. Four pixels
      // (16 bytes in, 12 out) at a time, then the rest one by one.
      int x = 0;
      for (; x + 4 <= width; x += 4, s += 16, d += 12) {
        std::uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + 8, 8);
        // From the low byte up, lo collects B0 G0 R0 from a, B1 G1 R1 moved down over X0, then B2
        // G2 from the bottom of b. hi takes what is left of b: R2, then B3 G3 R3, with X2 masked
        // away.
        const std::uint64_t lo = (a & 0xFFFFFFu) | ((a >> 8) & 0xFFFFFF000000u) | (b << 48);
        const std::uint32_t hi =
            static_cast<std::uint32_t>(((b >> 16) & 0xFFu) | ((b >> 24) & 0xFFFFFF00u));
        std::memcpy(d, &lo, 8);
        std::memcpy(d + 8, &hi, 4);
      }
      for (; x < width; ++x, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
      continue;
    }
    for (int x = 0; x < width; ++x, s += bytes, d += 3) {
      const std::uint32_t px = readPixel(s, bytes, layout.msbFirst);
      d[0] = scaled(px, *blue);
      d[1] = scaled(px, *green);
      d[2] = scaled(px, *red);
    }
  }
  return true;
}

RowBands rowBands(int height, std::size_t stride, std::size_t bandBytes) {
  // 1048576 bytes at a stride of 7680 fit 136 rows, so 1080 rows make eight bands, the last of
  // 128. A zero stride or a row longer than the band gives one row, which also keeps count() from
  // dividing by zero.
  const std::size_t fit = stride ? bandBytes / stride : 0;
  return RowBands{height, static_cast<int>(std::max<std::size_t>(
                              1, std::min<std::size_t>(std::max(height, 0), fit)))};
}

RowBands::Band RowBands::band(int n) const {
  const int top = n * rowsPerBand;
  return Band{top, std::min(rowsPerBand, height - top)};
}

std::optional<ShmPixelLayout> shmPixelLayout(std::uint32_t format) {
  constexpr auto fourcc = [](char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 |
           static_cast<std::uint32_t>(c) << 16 | static_cast<std::uint32_t>(d) << 24;
  };
  constexpr std::uint32_t kArgb8888 = 0, kXrgb8888 = 1;
  // Alpha is not copied, so the A and X variants share one layout.
  if (format == kArgb8888 || format == kXrgb8888) return ShmPixelLayout{4, 0, 1, 2};
  if (format == fourcc('A', 'B', '2', '4') || format == fourcc('X', 'B', '2', '4'))
    return ShmPixelLayout{4, 2, 1, 0};  // ABGR8888, XBGR8888
  // These format names list the channels from the highest bits down, so RGB888 has blue in byte 0.
  if (format == fourcc('R', 'G', '2', '4')) return ShmPixelLayout{3, 0, 1, 2};  // RGB888
  if (format == fourcc('B', 'G', '2', '4')) return ShmPixelLayout{3, 2, 1, 0};  // BGR888
  return std::nullopt;
}

namespace {

// B,G,R,X pixels to B,G,R: four pixels in three words at a time (the common formats
// XRGB8888 and ARGB8888; five times faster than byte by byte on a little-endian machine).
void dropFourthBytes(const std::uint8_t* s, std::uint8_t* d, int count) {
  int i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; i + 4 <= count; i += 4, s += 16, d += 12) {
    std::uint32_t p[4];
    std::memcpy(p, s, sizeof p);
    // The three words hold B0 G0 R0 B1, then G1 R1 B2 G2, then R2 B3 G3 R3.
    const std::uint32_t o[3] = {(p[0] & 0xFFFFFFu) | p[1] << 24, (p[1] >> 8 & 0xFFFFu) | p[2] << 16,
                                (p[2] >> 16 & 0xFFu) | p[3] << 8};
    std::memcpy(d, o, sizeof o);
  }
#endif
  // Takes the up to three pixels left over, or the whole row where the block above is not compiled
  // in.
  for (; i < count; ++i, s += 4, d += 3) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

// The frame's byte offset of the pixel the user sees at (x, y) of `place` (relative to it).
std::ptrdiff_t turnedOffset(const CompositorFrame& frame, const Rect& place, int x, int y) {
  const int t = frame.transform & 7;
  const bool quarter = (t & 1) != 0;
  const int shownW = place.width();
  const int bufferW = quarter ? place.height() : place.width();
  const int bufferH = quarter ? place.width() : place.height();
  // The mapping runs from the seen pixel back to the stored one, so the mirror is undone before
  // the turn.
  if (t & 4) x = shownW - 1 - x;  // mirrored after the turn
  int bx = x, by = y;
  switch (t & 3) {
    case 1:
      // A 1080 x 1920 place comes from a 1920 x 1080 buffer: the seen top-left pixel is at bx 0,
      // by 1079, the buffer's bottom-left.
      bx = y;
      by = bufferH - 1 - x;
      break;
    case 2:
      bx = bufferW - 1 - x;
      by = bufferH - 1 - y;
      break;
    case 3:
      bx = bufferW - 1 - y;
      by = x;
      break;
    default:
      break;
  }
  // The flip concerns stored rows, so it follows the turn.
  if (frame.yInverted) by = bufferH - 1 - by;
  return static_cast<std::ptrdiff_t>(by) * static_cast<std::ptrdiff_t>(frame.stride) +
         static_cast<std::ptrdiff_t>(bx) * frame.layout.bytes;
}

// A turned or mirrored frame: pixel by pixel, each row of the picture walking the frame in
// a straight line (along a row or down a column).
void copyTurnedFrame(const CompositorFrame& frame, const Rect& place, const Rect& part,
                     const Rect& region, Bitmap24& into) {
  const ShmPixelLayout& px = frame.layout;
  const int x0 = part.left - place.left;
  for (int y = part.top; y < part.bottom; ++y) {
    const int row = y - place.top;
    const std::ptrdiff_t first = turnedOffset(frame, place, x0, row);
    // The offset changes by the same amount for each x, so two neighbours give the whole row's
    // step. It may be negative: minus one stride for transform 1 without y-inversion.
    const std::ptrdiff_t step =
        part.width() > 1 ? turnedOffset(frame, place, x0 + 1, row) - first : 0;
    const std::uint8_t* s = frame.pixels + first;
    std::uint8_t* d =
        into.row(y - region.top) + static_cast<std::size_t>(part.left - region.left) * 3;
    for (int i = 0; i < part.width(); ++i, s += step, d += 3) {
      d[0] = s[px.blue];
      d[1] = s[px.green];
      d[2] = s[px.red];
    }
  }
}

}  // namespace

void copyCompositorFrame(const CompositorFrame& frame, const Rect& place, const Rect& region,
                         Bitmap24& into) {
  // The part is in desktop coordinates: subtracting place leads into the frame, subtracting region
  // into the bitmap.
  const std::optional<Rect> part = intersect(place, region);
  if (!part) return;
  if ((frame.transform & 7) != 0) {
    copyTurnedFrame(frame, place, *part, region, into);
    return;
  }
  const ShmPixelLayout& px = frame.layout;
  const int count = part->width();
  for (int y = part->top; y < part->bottom; ++y) {
    const int frameRow = frame.yInverted ? place.bottom - 1 - y : y - place.top;
    const std::uint8_t* s = frame.pixels + static_cast<std::size_t>(frameRow) * frame.stride +
                            static_cast<std::size_t>(part->left - place.left) * px.bytes;
    std::uint8_t* d =
        into.row(y - region.top) + static_cast<std::size_t>(part->left - region.left) * 3;
    if (px.bytes == 4 && px.blue == 0 && px.green == 1 && px.red == 2)
      dropFourthBytes(s, d, count);
    else
      for (int i = 0; i < count; ++i, s += px.bytes, d += 3) {
        d[0] = s[px.blue];
        d[1] = s[px.green];
        d[2] = s[px.red];
      }
  }
}

std::optional<Rect> ownBufferPlace(int width, int height, const std::vector<Rect>& places) {
  // Where several places have the same size, the earlier one wins, so their order matters.
  for (const Rect& r : places)
    if (width == r.width() && height == r.height()) return r;
  return std::nullopt;
}

}  // namespace zol
