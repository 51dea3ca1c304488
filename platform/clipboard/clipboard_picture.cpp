#include "platform/clipboard/clipboard_picture.h"

#include <stdexcept>

#include "platform/picture/png_picture.h"

namespace zol {

namespace {

const Bitmap24& checked(const std::shared_ptr<Bitmap24>& picture) {
  if (!picture || picture->empty()) throw std::invalid_argument("empty picture");
  return *picture;
}

}  // namespace

ClipboardPicture::ClipboardPicture(std::shared_ptr<Bitmap24> picture)
    : width_(checked(picture).width()), height_(picture->height()), rows_(std::move(picture)) {}

std::shared_ptr<const ClipboardPicture::Png> ClipboardPicture::png() {
  std::shared_ptr<const Bitmap24> rows;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (png_) return png_;
    rows = rows_;
  }
  // Made without the lock: readers of rows are served meanwhile.
  auto file = std::make_shared<const Png>(encodeScreenshotPng(*rows));
  if (file->empty()) return nullptr;
  rows.reset();
  std::shared_ptr<Bitmap24> gone;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!png_) {
    png_ = std::move(file);
    gone = std::move(rows_);
    // The pool keeps blocks for the next capture until the program idles; these rows are
    // given back at once, being the idle step's own work (or a reader's first request,
    // when the picture will not be needed as rows again).
    if (gone.use_count() == 1) gone->leavePool();
  }
  return png_;
}

std::shared_ptr<const Bitmap24> ClipboardPicture::rows() const {
  std::shared_ptr<const Png> file;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (rows_) return rows_;
    file = png_;
  }
  if (!file) return nullptr;
  std::vector<std::uint8_t> scratch;
  PngDecode decoded = decodeScreenshotPng(file->data(), file->size(), scratch);
  if (decoded.result != PngDecode::Result::Done) return nullptr;
  return std::make_shared<const Bitmap24>(std::move(decoded.picture));
}

bool ClipboardPicture::compact() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !rows_;
}

}  // namespace zol
