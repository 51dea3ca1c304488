#pragma once

#include "capture/bitmap24.h"

namespace zol {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Puts the picture on the CLIPBOARD selection. Throws std::runtime_error on failure.
  virtual void setImage(const Bitmap24& picture) = 0;
};

}  // namespace zol
