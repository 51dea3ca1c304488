#pragma once

namespace zol {

// A screen rectangle, Left/Top inclusive, Right/Bottom exclusive, in physical pixels.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

struct Point {
  int x = 0, y = 0;
};

}  // namespace zol
