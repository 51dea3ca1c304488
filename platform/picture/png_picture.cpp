/*
 * Turns a PNG held in memory into a B,G,R bitmap, and a bitmap back into a PNG. Decoding walks the
 * chunks once, gathers the compressed data, inflates it whole into the caller's scratch buffer,
 * then unfilters and converts the rows from the top down, because a row's filter may refer to the
 * row above. Encoding feeds zlib one filtered row at a time into a single buffer sized for the
 * worst case, and fills in the data chunk's length and checksum once the compressed size is known.
 * Bad input is reported through the decode result, a compressor failure through an empty vector.
 */
#include "platform/picture/png_picture.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/picture/raw_picture.h"

namespace zol {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Each byte is widened before its shift, since a byte of 0x80 or more moved up 24 bits would not
// fit a signed int. Bytes 00 00 01 2C give 300.
std::uint32_t bigEndian(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

PngDecode broken(std::string why) {
  PngDecode out;
  out.result = PngDecode::Result::Broken;
  out.why = std::move(why);
  return out;
}

PngDecode unsupported() {
  PngDecode out;
  out.result = PngDecode::Result::Unsupported;
  return out;
}

// Predicts a byte from its left (a), upper (b) and upper-left (c) neighbours: the one closest to a
// + b - c wins. Ties must go to a, then b, then c, or the rows decode wrongly. With a=10, b=20,
// c=15 the estimate is 15 and c is chosen.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes the filter of one row in place. `up` is the row above, already unfiltered (zeros
// for the first row); `bpp` bytes per pixel.
bool unfilterRow(int filter, std::uint8_t* row, const std::uint8_t* up, std::size_t bytes,
                 std::size_t bpp) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      // The first pixel has no left neighbour, which counts as zero, so its bytes already hold
      // their final values. Sums wrap modulo 256, as the filters require.
      for (std::size_t x = bpp; x < bytes; ++x)
        row[x] = static_cast<std::uint8_t>(row[x] + row[x - bpp]);
      return true;
    case 2:
      for (std::size_t x = 0; x < bytes; ++x) row[x] = static_cast<std::uint8_t>(row[x] + up[x]);
      return true;
    case 3:
      for (std::size_t x = 0; x < bpp; ++x)
        row[x] = static_cast<std::uint8_t>(row[x] + (up[x] >> 1));
      // The two neighbours are added as ints, so the carry survives the halving: 200 and 100
      // average to 150.
      for (std::size_t x = bpp; x < bytes; ++x)
        row[x] = static_cast<std::uint8_t>(row[x] + ((row[x - bpp] + up[x]) >> 1));
      return true;
    case 4:
      // With left and upper-left both zero the Paeth prediction is simply the byte above.
      for (std::size_t x = 0; x < bpp; ++x) row[x] = static_cast<std::uint8_t>(row[x] + up[x]);
      for (std::size_t x = bpp; x < bytes; ++x)
        row[x] = static_cast<std::uint8_t>(row[x] + paeth(row[x - bpp], up[x], up[x - bpp]));
      return true;
    default:
      return false;
  }
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

PngDecode decodeScreenshotPng(const std::uint8_t* data, std::size_t size,
                              std::vector<std::uint8_t>& scratch) {
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
    return broken("not a PNG file");

  // The chunks: IHDR first, the IDAT data gathered, up to IEND.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t bpp = 0;
  bool header = false;
  bool ended = false;
  std::vector<std::uint8_t> compressed;
  std::size_t at = sizeof kSignature;
  while (!ended) {
    // A chunk takes at least 12 bytes: length, type and checksum. The length check below keeps
    // `at` from passing `size`, so this subtraction cannot wrap.
    if (size - at < 12) return broken("cut short");
    const std::uint32_t length = bigEndian(data + at);
    const std::uint8_t* type = data + at + 4;
    if (length > size - at - 12) return broken("cut short");
    const std::uint8_t* body = data + at + 8;
    const bool isHeader = std::memcmp(type, "IHDR", 4) == 0;
    // Equal flags mean one of two faults: both true is a repeated IHDR, both false is some other
    // chunk before the first one.
    if (header == isHeader) return broken(header ? "a second header" : "no header first");
    if (isHeader) {
      if (length != 13) return broken("bad header");
      width = bigEndian(body);
      height = bigEndian(body + 4);
      const int depth = body[8];
      const int colour = body[9];
      if (width < 1 || height < 1) return broken("bad header");
      if (body[10] != 0 || body[11] != 0 || body[12] > 1) return broken("bad header");
      // The size is tested before the pixel kind, so an oversized picture is Broken even when its
      // kind is also unsupported.
      if (width > static_cast<std::uint32_t>(Bitmap24::kMaxSide) ||
          height > static_cast<std::uint32_t>(Bitmap24::kMaxSide))
        return broken("picture too large");
      if (depth != 8 || (colour != 2 && colour != 6) || body[12] != 0) return unsupported();
      bpp = colour == 6 ? 4 : 3;
      header = true;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // The compressed stream may be split over several IDAT chunks at arbitrary points, so the
      // pieces are joined before inflating.
      compressed.insert(compressed.end(), body, body + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      // Bytes after IEND are not looked at.
      ended = true;
    } else if (std::memcmp(type, "PLTE", 4) != 0 && !(type[0] & 0x20)) {
      // A lowercase first letter (bit 0x20) marks a chunk a reader may skip. PLTE is skipped too,
      // as a true-colour picture does not need its palette.
      return broken("unknown critical chunk");
    }
    at += 12 + static_cast<std::size_t>(length);
  }
  if (compressed.empty()) return broken("no picture data");

  const std::size_t rowBytes = static_cast<std::size_t>(width) * bpp;
  // Each row is preceded by its filter byte. A 100 x 50 RGBA picture takes 401 * 50 = 20050 bytes,
  // so the check below wants at least 19 compressed bytes.
  const std::size_t inflated = (rowBytes + 1) * height;
  // Deflate makes at most 1032 bytes of each byte it reads (258 per 2 bits): a header that
  // promises more than the data can give is refused before any memory is taken for it.
  if (inflated / 1032 > compressed.size())
    return broken("fewer picture data than the header promises");
  // The buffer only grows; bytes beyond `inflated` may be left from an earlier call and are not
  // read.
  if (scratch.size() < inflated) scratch.resize(inflated);
  const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(
      libdeflate_alloc_decompressor());
  if (!inflater) throw std::bad_alloc();
  std::size_t got = 0;
  // Because `got` is passed, libdeflate accepts a stream that ends early as a success, hence the
  // separate comparison of the length.
  if (libdeflate_zlib_decompress(inflater.get(), compressed.data(), compressed.size(),
                                 scratch.data(), inflated, &got) != LIBDEFLATE_SUCCESS ||
      got != inflated)
    return broken("damaged picture data");
  // Swapping with an empty vector gives the memory back before the bitmap is allocated; clear()
  // would keep it.
  std::vector<std::uint8_t>().swap(compressed);

  PngDecode out;
  out.picture.reset(static_cast<int>(width), static_cast<int>(height));
  // Describes one RGBA row for rawRowToBgr; the three-byte case below does not use it.
  RawPicture layout;
  layout.width = static_cast<int>(width);
  layout.height = 1;
  layout.stride = rowBytes;
  layout.channels = RawPicture::Channels::RGBA;
  layout.alpha = RawPicture::Alpha::Straight;
  const std::vector<std::uint8_t> zeros(rowBytes, 0);
  const std::uint8_t* up = zeros.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* const row = scratch.data() + y * (rowBytes + 1);
    // On a bad filter a fresh result is returned, so the rows converted so far are dropped.
    if (!unfilterRow(row[0], row + 1, up, rowBytes, bpp)) return broken("bad row filter");
    std::uint8_t* const target = out.picture.row(static_cast<int>(y));
    if (bpp == 4) {
      rawRowToBgr(layout, row + 1, target);
    } else {
      const std::uint8_t* p = row + 1;
      std::uint8_t* q = target;
      for (std::uint32_t x = 0; x < width; ++x, p += 3, q += 3) {
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
      }
    }
    // The next row needs this one unfiltered but still in the file's channel order, which is why
    // conversion writes to the bitmap and not in place.
    up = row + 1;
  }
  out.result = PngDecode::Result::Done;
  return out;
}

namespace {

void putBigEndian(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v >> 24);
  at[1] = static_cast<std::uint8_t>(v >> 16);
  at[2] = static_cast<std::uint8_t>(v >> 8);
  at[3] = static_cast<std::uint8_t>(v);
}

// A chunk's CRC: over its type and data.
void putChunkCrc(std::uint8_t* chunk, std::uint32_t length) {
  // The length field is left out of the checksum, but type and data must already be in place when
  // this runs.
  putBigEndian(chunk + 8 + length, static_cast<std::uint32_t>(crc32(0, chunk + 4, 4 + length)));
}

}  // namespace

std::vector<std::uint8_t> encodeScreenshotPng(const Bitmap24& picture) {
  if (picture.empty()) return {};
  const auto width = static_cast<std::uint32_t>(picture.width());
  const auto height = static_cast<std::uint32_t>(picture.height());
  const std::size_t rowBytes = 1 + std::size_t{3} * width;
  z_stream z{};
  // Z_RLE limits matches to distance one, which suits the zero runs the Sub filter leaves.
  if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return {};
  const uLong bound = deflateBound(&z, static_cast<uLong>(rowBytes * height));
  // The header is the 8-byte signature plus an IHDR chunk of 12 + 13 bytes; a chunk without data
  // takes 12.
  constexpr std::size_t kHeader = 8 + 25, kChunk = 12;
  // Room for the worst case: only the pages really written become resident.
  std::unique_ptr<std::uint8_t[]> file(new (std::nothrow)
                                           std::uint8_t[kHeader + kChunk + bound + kChunk]);
  if (!file) {
    deflateEnd(&z);
    return {};
  }
  std::uint8_t* out = file.get();
  std::memcpy(out, kSignature, 8);
  std::uint8_t* ihdr = out + 8;
  putBigEndian(ihdr, 13);
  std::memcpy(ihdr + 4, "IHDR", 4);
  putBigEndian(ihdr + 8, width);
  putBigEndian(ihdr + 12, height);
  const std::uint8_t format[5] = {8, 2, 0, 0,
                                  0};  // 8 bits, RGB, deflate, filter method 0, no interlace
  std::memcpy(ihdr + 16, format, 5);
  putChunkCrc(ihdr, 13);

  // The length field stays unwritten until the compressed size is known; the data goes straight in
  // behind the type.
  std::uint8_t* idat = out + kHeader;
  std::memcpy(idat + 4, "IDAT", 4);
  z.next_out = idat + 8;
  z.avail_out = static_cast<uInt>(bound);
  std::vector<std::uint8_t> row(rowBytes);
  row[0] = 1;  // filter type Sub: each byte less the same channel of the pixel before
  int status = Z_OK;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* s = picture.row(static_cast<int>(y));
    std::uint8_t* d = row.data() + 1;
    // The previous pixel starts at zero on each row. Two equal pixels with R,G,B 30,20,10 become
    // 30,20,10 and 0,0,0.
    std::uint8_t r = 0, g = 0, b = 0;
    for (std::uint32_t x = 0; x < width; ++x, s += 3, d += 3) {
      d[0] = static_cast<std::uint8_t>(s[2] - r);
      d[1] = static_cast<std::uint8_t>(s[1] - g);
      d[2] = static_cast<std::uint8_t>(s[0] - b);
      r = s[2];
      g = s[1];
      b = s[0];
    }
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(rowBytes);
    status = deflate(&z, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR || z.avail_in != 0) break;  // (no room left: cannot happen)
  }
  // Z_STREAM_END comes only after Z_FINISH on the last row has flushed everything, so leaving the
  // loop early counts as failure.
  const bool ok = status == Z_STREAM_END;
  const auto length = static_cast<std::uint32_t>(z.total_out);
  deflateEnd(&z);
  if (!ok) return {};
  putBigEndian(idat, length);
  putChunkCrc(idat, length);
  std::uint8_t* iend = idat + kChunk + length;
  putBigEndian(iend, 0);
  std::memcpy(iend + 4, "IEND", 4);
  putChunkCrc(iend, 0);
  return std::vector<std::uint8_t>(out, iend + kChunk);
}

}  // namespace zol
