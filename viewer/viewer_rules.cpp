#include "viewer/viewer_rules.h"

#include <algorithm>
#include <cmath>

namespace zol {

std::string asciiLower(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string extensionOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

namespace {

// One step of the name order: a run of digits as its number, "." before every other byte (a
// name comes before its longer variants: "a.jpg", "a-2.jpg"), ASCII letters folded. <0, 0, >0.
int compareNames(const std::string& a, const std::string& b) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const auto weight = [](char c) -> int {
    const auto u = static_cast<unsigned char>(c);
    if (u == '.') return -1;
    return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
  };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      // Numbers of any length: leading zeros skipped, then the longer number is the larger.
      std::size_t ei = i, ej = j;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      std::size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      const int c = a.compare(si, ei - si, b, sj, ej - sj);
      if (c != 0) return c;
      i = ei;
      j = ej;
      continue;
    }
    const int x = weight(a[i]), y = weight(b[j]);
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool nameOrderLess(const std::string& a, const std::string& b) {
  if (const int c = compareNames(a, b)) return c < 0;
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

bool isPictureExtension(const std::string& ext) {
  return ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".png" || ext == ".bmp" ||
         ext == ".ico";
}

std::optional<Size> thumbnailBitmapSize(int width, int height) {
  return reducedSize(width, height, kThumbnailSide);
}

std::optional<Size> reducedSize(int width, int height, int side) {
  if (width < 1 || height < 1 || side < 1) return std::nullopt;
  // Products in 64 bits, quotients in floating point cut toward zero.
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  const long long longSide = side;
  Size s;
  if (aspect > 1.0 && width > side) {
    s.width = side;
    s.height = static_cast<int>(std::trunc(static_cast<double>(longSide * height) / width));
  } else if (height > side) {
    s.width = static_cast<int>(std::trunc(static_cast<double>(longSide * width) / height));
    s.height = side;
  } else {
    return std::nullopt;
  }
  s.width = std::max(s.width, 1);
  s.height = std::max(s.height, 1);
  return s;
}

Size proportionalDrawSize(int width, int height, int cell) {
  if (width < 1 || height < 1) return {0, 0};
  const double aspect = static_cast<double>(width) / static_cast<double>(height);
  if (width > height) return {cell, static_cast<int>(std::trunc(cell / aspect))};
  return {static_cast<int>(std::trunc(cell * aspect)), cell};
}

Point thumbnailCell(int index, int scrollOffset) {
  const int column = index % 2;
  const int row = index / 2;
  return {kThumbnailMargin + kThumbnailPitch * column,
          kThumbnailMargin + kThumbnailPitch * row - scrollOffset};
}

Rect normalizedSelection(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace zol
