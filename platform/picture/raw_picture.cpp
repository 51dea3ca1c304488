/*
 * Checks the layout of 32-bit pixel rows and converts them to B,G,R, laying translucent pixels
 * over white. The whole-picture conversion validates layout and size first and then goes row by
 * row through the same routine that other readers can call directly; that row routine checks
 * nothing itself.
 */
#include "platform/picture/raw_picture.h"

#include <stdexcept>

namespace zol {

std::size_t rawPictureBytes(const RawPicture& layout) {
  if (layout.width < 1 || layout.height < 1 || layout.width > Bitmap24::kMaxSide ||
      layout.height > Bitmap24::kMaxSide)
    return 0;
  if (layout.stride < static_cast<std::size_t>(layout.width) * 4) return 0;
  return layout.stride * static_cast<std::size_t>(layout.height);
}

// The first three formats are defined as 32-bit words, so their byte order follows the machine;
// the last three are defined byte by byte and read the same everywhere.
std::optional<RawPixels> kwinDirectPixels(unsigned format, bool littleEndian) {
  using C = RawPicture::Channels;
  using A = RawPicture::Alpha;
  switch (format) {
    case kKWinRGB32:
      return littleEndian ? std::optional<RawPixels>({C::BGRA, A::Ignored}) : std::nullopt;
    case kKWinARGB32:
      return littleEndian ? std::optional<RawPixels>({C::BGRA, A::Straight}) : std::nullopt;
    case kKWinARGB32Premultiplied:
      return littleEndian ? std::optional<RawPixels>({C::BGRA, A::Premultiplied}) : std::nullopt;
    case kKWinRGBX8888:
      return RawPixels{C::RGBA, A::Ignored};
    case kKWinRGBA8888:
      return RawPixels{C::RGBA, A::Straight};
    case kKWinRGBA8888Premultiplied:
      return RawPixels{C::RGBA, A::Premultiplied};
    default:
      return std::nullopt;
  }
}

namespace {

// One channel laid over white: premultiplied c + (255 - a); straight c*a + 255*(255 - a),
// rounded. Out-of-range premultiplied values (colour above alpha) are clamped.
inline std::uint8_t overWhite(std::uint8_t c, std::uint8_t a, RawPicture::Alpha alpha) {
  switch (alpha) {
    case RawPicture::Alpha::Ignored:
      return c;
    case RawPicture::Alpha::Premultiplied: {
      // Cannot go below zero, as a is at most 255. Colour 100 with alpha 128 gives 227; 200 with
      // alpha 100 gives 355, clamped to 255.
      const unsigned v = static_cast<unsigned>(c) + 255u - a;
      return static_cast<std::uint8_t>(v > 255u ? 255u : v);
    }
    case RawPicture::Alpha::Straight:
      // Adding 127 rounds to nearest: colour 100 with alpha 128 gives (12800 + 32385 + 127) / 255
      // = 177.
      return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 255u * (255u - a) + 127u) /
                                       255u);
  }
  return c;
}

// R, G and B are the channels' byte offsets within an input pixel; the output order is fixed.
template <int R, int G, int B>
void convertRow(int width, RawPicture::Alpha alpha, const std::uint8_t* in, std::uint8_t* o) {
  const bool opaque = alpha == RawPicture::Alpha::Ignored;
  for (int x = 0; x < width; ++x, in += 4, o += 3) {
    const std::uint8_t a = in[3];
    // At alpha 255 both blends return the colour unchanged, so copying gives the same result
    // without the arithmetic.
    if (opaque || a == 255) {
      o[0] = in[B];
      o[1] = in[G];
      o[2] = in[R];
    } else {
      o[0] = overWhite(in[B], a, alpha);
      o[1] = overWhite(in[G], a, alpha);
      o[2] = overWhite(in[R], a, alpha);
    }
  }
}

}  // namespace

void rawRowToBgr(const RawPicture& layout, const std::uint8_t* in, std::uint8_t* out) {
  if (layout.channels == RawPicture::Channels::BGRA)
    convertRow<2, 1, 0>(layout.width, layout.alpha, in, out);
  else
    convertRow<0, 1, 2>(layout.width, layout.alpha, in, out);
}

Bitmap24 rawPictureToBitmap(const RawPicture& layout, const std::uint8_t* data, std::size_t size) {
  const std::size_t needed = rawPictureBytes(layout);
  // Must come before the size check, which a needed size of 0 would pass.
  if (needed == 0) throw std::invalid_argument("unusable picture layout");
  if (size < needed || !data) throw std::invalid_argument("picture data too short");
  Bitmap24 out(layout.width, layout.height);
  for (int y = 0; y < layout.height; ++y)
    rawRowToBgr(layout, data + layout.stride * static_cast<std::size_t>(y), out.row(y));
  return out;
}

}  // namespace zol
