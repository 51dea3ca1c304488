#pragma once
// The preview window as the output stages see it. No Qt in this header.

#include <string>

#include "base/bitmap24.h"

namespace zol {

class Preview {
 public:
  virtual ~Preview() = default;
  virtual void setPicture(const Bitmap24& capture) = 0;  // keeps its own copy
  virtual void setPathLine(const std::string& text) = 0;
  virtual void show() = 0;
  // The bring-to-front sequence: events handled, raised above every window for a moment,
  // then above every normal window; takes at least 400 ms.
  virtual void bringToFront() = 0;
  virtual void hide() = 0;
};

}  // namespace zol
