#include "capture/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jerror.h>
#include <jpeglib.h>

#include "base/file_write.h"
#include "base/error_text.h"
#include "base/jpeg_error.h"

namespace zol {
namespace {

void quietJpegMessage(j_common_ptr) {}

// A growing malloc'd buffer as the destination: C all the way, so nothing throws inside libjpeg.
struct MemoryDest {
  jpeg_destination_mgr pub;
  unsigned char* data;
  std::size_t capacity;
};

constexpr std::size_t kFirstChunk = 1 << 16;

void destInit(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<MemoryDest*>(cinfo->dest);
  d->pub.next_output_byte = d->data;
  d->pub.free_in_buffer = d->capacity;
}

boolean destGrow(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<MemoryDest*>(cinfo->dest);
  const std::size_t used = d->capacity;  // libjpeg calls this only when the buffer is full
  const std::size_t bigger = d->capacity * 2;
  auto* p = static_cast<unsigned char*>(std::realloc(d->data, bigger));
  if (!p) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  d->data = p;
  d->capacity = bigger;
  d->pub.next_output_byte = p + used;
  d->pub.free_in_buffer = bigger - used;
  return TRUE;
}

void destTerm(j_compress_ptr) {}

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's colour-space extensions (JCS_EXT_BGR) are required"
#endif

// Runs the whole compression. Holds no C++ objects: a libjpeg error longjmps back here.
bool compress(jpeg_compress_struct* cinfo, JpegError* err, MemoryDest* dest,
              const Bitmap24* picture) {
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(cinfo);
  cinfo->dest = &dest->pub;
  cinfo->image_width = static_cast<JDIMENSION>(picture->width());
  cinfo->image_height = static_cast<JDIMENSION>(picture->height());
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_EXT_BGR;  // the bitmap's own byte order, converted like RGB
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, 80, TRUE);
  cinfo->dct_method = JDCT_FLOAT;
  cinfo->optimize_coding = FALSE;
  cinfo->smoothing_factor = 0;
  cinfo->restart_interval = 0;
  cinfo->restart_in_rows = 0;
  cinfo->write_JFIF_header = TRUE;
  cinfo->JFIF_major_version = 1;
  cinfo->JFIF_minor_version = 1;
  cinfo->density_unit = 0;
  cinfo->X_density = 1;
  cinfo->Y_density = 1;
  cinfo->write_Adobe_marker = FALSE;
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture->row(static_cast<int>(cinfo->next_scanline)));
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encodeJpeg(const Bitmap24& picture) {
  if (picture.empty()) throw std::invalid_argument("JPEG: empty picture");
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpegErrorExit;
  err.pub.output_message = quietJpegMessage;
  err.text[0] = '\0';
  MemoryDest dest;
  dest.pub.init_destination = destInit;
  dest.pub.empty_output_buffer = destGrow;
  dest.pub.term_destination = destTerm;
  dest.capacity = kFirstChunk;
  dest.data = static_cast<unsigned char*>(std::malloc(dest.capacity));
  if (!dest.data) throw std::bad_alloc();

  const bool ok = compress(&cinfo, &err, &dest, &picture);
  const std::size_t size = ok ? dest.capacity - dest.pub.free_in_buffer : 0;
  jpeg_destroy_compress(&cinfo);
  if (!ok) {
    std::free(dest.data);
    throw UserError(errorText(error_texts::kJpegFailed, std::string(), err.text));
  }
  std::vector<std::uint8_t> out(dest.data, dest.data + size);
  std::free(dest.data);
  return out;
}

void writeJpegFile(const Bitmap24& picture, const std::string& path, FileWriteMode mode) {
  const auto bytes = encodeJpeg(picture);
  AtomicFile file(path, mode);
  file.write(bytes.data(), bytes.size());
  file.commit();
}

}  // namespace zol
