#pragma once
// The picture a clipboard serves its readers. It starts as the capture's own rows, shared with
// the job that made them (no copy; captures in a row reuse the pool's blocks). Readers of PNG get a file
// made once, after which the rows go back to the system; an idle program has that file made
// too: a capture left on the clipboard then keeps the few hundred kB of its file instead of
// megabytes of rows. Readers of rows get them decoded from the file. No Qt in here;
// thread-safe (the file may be made on a worker thread while readers are served).

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/bitmap24.h"

namespace zol {

class ClipboardPicture {
 public:
  using Png = std::vector<std::uint8_t>;

  // Holds `picture`, which nobody changes any more. Throws std::invalid_argument for a
  // missing or empty picture.
  explicit ClipboardPicture(std::shared_ptr<Bitmap24> picture);

  int width() const { return width_; }
  int height() const { return height_; }

  // The picture as a PNG file, made on the first call; the rows then go back to the system
  // (once no reader holds them). nullptr when the compressor failed (the rows stay).
  std::shared_ptr<const Png> png();
  // The rows: the held copy, or decoded from the file. nullptr when neither can be had.
  std::shared_ptr<const Bitmap24> rows() const;
  // Whether only the file is held.
  bool compact() const;

 private:
  int width_, height_;
  mutable std::mutex mutex_;
  std::shared_ptr<Bitmap24> rows_;
  std::shared_ptr<const Png> png_;
};

}  // namespace zol
