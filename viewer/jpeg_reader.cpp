#include "viewer/jpeg_reader.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <sys/stat.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "base/error_text.h"
#include "base/jpeg_error.h"
#include "viewer/file_access.h"
#include "viewer/viewer_rules.h"

namespace zol {

namespace {

void errorExit(j_common_ptr cinfo) { jpegErrorExit(cinfo); }

// Warnings are ignored except a premature end of the data (the file ends, or a marker comes
// before the picture's data is complete): a truncated picture is an error, which also keeps a
// header that claims a huge picture from being "decoded" into rows of gray.
void emitMessage(j_common_ptr cinfo, int level) {
  if (level == -1 &&
      (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
    errorExit(cinfo);
  if (level == -1) cinfo->err->num_warnings++;
}

// What one decode needs; owned by the caller so that nothing with a destructor lives in
// the frame that calls setjmp.
struct DecodeJob {
  jpeg_decompress_struct cinfo;
  JpegError err;
  std::FILE* file = nullptr;
  // The whole file when it was read into memory: the library's fast Huffman decoder then runs
  // on long stretches of input instead of stopping at every 4 KB of a stdio buffer.
  const std::vector<unsigned char>* bytes = nullptr;
  bool created = false;
  // Thumbnail mode: reduce to targetW x targetH; otherwise full size.
  bool thumbnail = false;
  int longSide = kThumbnailSide;  // of the reduced picture
  int targetW = 0, targetH = 0;
  int sourceW = 0, sourceH = 0;
  int decodedW = 0, decodedH = 0;
  Bitmap24* out = nullptr;
  std::vector<std::uint32_t>* sums = nullptr;      // targetW * 3
  std::vector<std::uint32_t>* colCount = nullptr;  // targetW
  const char* refusal = nullptr;                   // set when the size is refused
};

void storeRow(DecodeJob& job, int y, const JSAMPLE* row, int width, bool cmyk) {
  std::uint8_t* dst = job.out->row(y);
  for (int x = 0; x < width; ++x) {
    std::uint8_t r, g, b;
    if (cmyk) {
      // Adobe writes inverted CMYK: each value is already 255 - ink.
      const int k = row[4 * x + 3];
      r = static_cast<std::uint8_t>(row[4 * x] * k / 255);
      g = static_cast<std::uint8_t>(row[4 * x + 1] * k / 255);
      b = static_cast<std::uint8_t>(row[4 * x + 2] * k / 255);
    } else {
      r = row[3 * x];
      g = row[3 * x + 1];
      b = row[3 * x + 2];
    }
    dst[3 * x] = b;
    dst[3 * x + 1] = g;
    dst[3 * x + 2] = r;
  }
}

void flushBand(DecodeJob& job, int destRow, std::uint32_t rowsInBand) {
  std::uint32_t* sums = job.sums->data();
  std::uint8_t* dst = job.out->row(destRow);
  for (int x = 0; x < job.targetW; ++x) {
    const std::uint32_t n = (*job.colCount)[x] * rowsInBand;
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t v = n ? (sums[3 * x + c] + n / 2) / n : 255;
      dst[3 * x + (2 - c)] = static_cast<std::uint8_t>(v);  // stored B, G, R
      sums[3 * x + c] = 0;
    }
  }
}

// Returns true on success; on a libjpeg error control comes back through longjmp with the
// message in job.err.text.
bool runDecode(DecodeJob& job) {
  if (setjmp(job.err.jump)) return false;

  jpeg_create_decompress(&job.cinfo);
  job.created = true;
  job.cinfo.mem->max_memory_to_use = JpegLimits::kMaxLibraryMemory;
  if (job.bytes)
    jpeg_mem_src(&job.cinfo, job.bytes->data(), static_cast<unsigned long>(job.bytes->size()));
  else
    jpeg_stdio_src(&job.cinfo, job.file);
  jpeg_read_header(&job.cinfo, TRUE);

  const long long w = job.cinfo.image_width;
  const long long h = job.cinfo.image_height;
  job.sourceW = static_cast<int>(w);
  job.sourceH = static_cast<int>(h);

  const bool cmyk =
      job.cinfo.jpeg_color_space == JCS_CMYK || job.cinfo.jpeg_color_space == JCS_YCCK;
  job.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  job.cinfo.scale_num = 1;
  job.cinfo.scale_denom = 1;

  if (job.thumbnail) {
    if (w * h > JpegLimits::kMaxThumbnailPixels) {
      job.refusal = error_texts::kPictureTooLarge;
      return false;
    }
    const auto target = reducedSize(static_cast<int>(w), static_cast<int>(h), job.longSide);
    if (target) {
      job.targetW = target->width;
      job.targetH = target->height;
      // The smallest DCT scaling that still gives at least the target size.
      job.cinfo.scale_denom = 8;
      for (unsigned n = 1; n <= 8; ++n) {
        job.cinfo.scale_num = n;
        jpeg_calc_output_dimensions(&job.cinfo);
        if (static_cast<int>(job.cinfo.output_width) >= job.targetW &&
            static_cast<int>(job.cinfo.output_height) >= job.targetH)
          break;
      }
    } else {
      job.thumbnail = false;  // fits already: kept at its own size
    }
  }
  if (!job.thumbnail && w * h > JpegLimits::kMaxFullPixels) {
    job.refusal = error_texts::kPictureTooLarge;
    return false;
  }

  jpeg_start_decompress(&job.cinfo);
  const int ow = static_cast<int>(job.cinfo.output_width);
  const int oh = static_cast<int>(job.cinfo.output_height);
  job.decodedW = ow;
  job.decodedH = oh;
  const int comps = job.cinfo.output_components;
  if ((cmyk && comps != 4) || (!cmyk && comps != 3)) {
    job.refusal = error_texts::kUnsupportedColours;
    return false;
  }
  if (job.thumbnail) {
    job.out->reset(job.targetW, job.targetH);
    job.sums->assign(static_cast<std::size_t>(job.targetW) * 3, 0);
    job.colCount->assign(static_cast<std::size_t>(job.targetW), 0);
    for (int x = 0; x < ow; ++x)
      (*job.colCount)[static_cast<std::size_t>(static_cast<long long>(x) * job.targetW / ow)]++;
  } else {
    job.out->reset(ow, oh);
  }

  JSAMPARRAY rows =
      (*job.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&job.cinfo), JPOOL_IMAGE,
                                     static_cast<JDIMENSION>(ow * comps), 1);
  int band = 0;
  std::uint32_t rowsInBand = 0;
  while (job.cinfo.output_scanline < job.cinfo.output_height) {
    const int y = static_cast<int>(job.cinfo.output_scanline);
    jpeg_read_scanlines(&job.cinfo, rows, 1);
    const JSAMPLE* row = rows[0];
    if (!job.thumbnail) {
      storeRow(job, y, row, ow, cmyk);
      continue;
    }
    const int destRow = static_cast<int>(static_cast<long long>(y) * job.targetH / oh);
    if (destRow != band) {
      flushBand(job, band, rowsInBand);
      band = destRow;
      rowsInBand = 0;
    }
    ++rowsInBand;
    std::uint32_t* sums = job.sums->data();
    for (int x = 0; x < ow; ++x) {
      const std::size_t dx = static_cast<std::size_t>(static_cast<long long>(x) * job.targetW / ow);
      int r, g, b;
      if (cmyk) {
        const int k = row[4 * x + 3];
        r = row[4 * x] * k / 255;
        g = row[4 * x + 1] * k / 255;
        b = row[4 * x + 2] * k / 255;
      } else {
        r = row[3 * x];
        g = row[3 * x + 1];
        b = row[3 * x + 2];
      }
      sums[3 * dx] += static_cast<std::uint32_t>(r);
      sums[3 * dx + 1] += static_cast<std::uint32_t>(g);
      sums[3 * dx + 2] += static_cast<std::uint32_t>(b);
    }
  }
  if (job.thumbnail) flushBand(job, band, rowsInBand);
  jpeg_finish_decompress(&job.cinfo);
  return true;
}

// Files up to this size are decoded from memory.
constexpr long kMaxInMemoryBytes = 64L * 1024 * 1024;

// Reads an open regular file of at most kMaxInMemoryBytes whole; false (and the file rewound)
// when it is larger or a read fails, so that it is decoded through stdio instead.
bool readWholeSmallFile(std::FILE* file, std::vector<unsigned char>& bytes) {
  struct stat st {};
  if (::fstat(fileno(file), &st) != 0 || st.st_size <= 0 || st.st_size > kMaxInMemoryBytes)
    return false;
  try {
    bytes.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  if (got == 0 || std::ferror(file)) {
    bytes.clear();
    std::rewind(file);
    return false;
  }
  bytes.resize(got);  // a file that shrank meanwhile is decoded as far as it goes
  return true;
}

bool decode(const std::string& path, bool thumbnail, int longSide, Bitmap24& out,
            JpegDecodeInfo* info, std::string& error) {
  std::vector<std::uint32_t> sums, colCount;
  Bitmap24 result;
  DecodeJob job;
  std::memset(&job.cinfo, 0, sizeof job.cinfo);
  job.cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = errorExit;
  job.err.pub.emit_message = emitMessage;
  job.err.text[0] = '\0';
  job.thumbnail = thumbnail;
  job.longSide = longSide;
  job.out = &result;
  job.sums = &sums;
  job.colCount = &colCount;
  job.file = openRegularFile(path, error);
  if (!job.file) return false;
  std::vector<unsigned char> bytes;
  if (readWholeSmallFile(job.file, bytes)) job.bytes = &bytes;

  bool ok = false;
  try {
    ok = runDecode(job);
  } catch (const std::exception& e) {  // Bitmap24 or vector allocation
    ok = false;
    std::snprintf(job.err.text, sizeof job.err.text, "%s", e.what());
  }
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  std::fclose(job.file);
  if (info) *info = {job.sourceW, job.sourceH, job.decodedW, job.decodedH};
  if (!ok) {
    error = fileErrorText(FileStep::Read, path, job.refusal ? job.refusal : job.err.text);
    return false;
  }
  out = std::move(result);
  return true;
}

}  // namespace

bool decodeJpegFile(const std::string& path, Bitmap24& out, std::string& error) {
  return decode(path, false, kThumbnailSide, out, nullptr, error);
}

bool decodeJpegThumbnail(const std::string& path, Bitmap24& out, JpegDecodeInfo& info,
                         std::string& error) {
  return decode(path, true, kThumbnailSide, out, &info, error);
}

bool decodeJpegReduced(const std::string& path, int longSide, Bitmap24& out, JpegDecodeInfo& info,
                       std::string& error) {
  return decode(path, true, longSide, out, &info, error);
}

bool readJpegSize(const std::string& path, int& width, int& height, std::string& error) {
  DecodeJob job;
  std::memset(&job.cinfo, 0, sizeof job.cinfo);
  job.cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = errorExit;
  job.err.pub.emit_message = emitMessage;
  job.file = openRegularFile(path, error);
  if (!job.file) return false;
  volatile bool ok = false;
  if (!setjmp(job.err.jump)) {
    jpeg_create_decompress(&job.cinfo);
    job.created = true;
    jpeg_stdio_src(&job.cinfo, job.file);
    jpeg_read_header(&job.cinfo, TRUE);
    width = static_cast<int>(job.cinfo.image_width);
    height = static_cast<int>(job.cinfo.image_height);
    ok = true;
  }
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  std::fclose(job.file);
  if (!ok) error = fileErrorText(FileStep::Read, path, job.err.text);
  return ok;
}

}  // namespace zol
