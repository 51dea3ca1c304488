#pragma once
// Small rules of the image viewer that need no window: which names count as pictures, the
// size of a thumbnail bitmap, where a thumbnail sits in the strip, how a picture is fitted
// into its cell, and how a dragged selection becomes a rectangle.

#include <optional>
#include <string>

#include "base/geometry.h"

namespace zol {

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

// ASCII letters A-Z folded to a-z; every other byte unchanged (UTF-8 or not).
std::string asciiLower(const std::string& s);
// The part of a file name (or path) from its last "." on, "." included; empty without a ".".
// Only the last path component is looked at.
std::string extensionOf(const std::string& name);
// Name order of the strip: ASCII letters compared as one case, runs of digits by their number,
// "." before every other byte, every other byte by its value (unsigned). So "IMG_0002.JPG" sorts
// between "c.png" and "z.gif", and the captures of one second keep the order they were taken
// in: "20240101-120000.jpg", "...-2.jpg", ..., "...-9.jpg", "...-10.jpg". Names equal in this
// order (case, leading zeros) are ordered by their bytes, so the order is total.
bool nameOrderLess(const std::string& a, const std::string& b);

// True for ".jpg", ".jpeg", ".gif", ".png", ".bmp", ".ico" (compared as given: fold first).
bool isPictureExtension(const std::string& lowerExtension);

// The reduced bitmap made for a W x H picture: a longer side of exactly 100 pixels, the other
// side 100 * short / long cut toward zero (1920 x 1080 -> 100 x 56). No value when both sides
// are at most 100: such a picture is kept as it is. A side never drops below 1 pixel, so a
// 10000 x 1 picture gives 100 x 1 rather than an empty bitmap.
std::optional<Size> thumbnailBitmapSize(int width, int height);
// The same rule for a longest side of `side` pixels (thumbnailBitmapSize is side 100).
std::optional<Size> reducedSize(int width, int height, int side);

// Size at which a W x H picture is drawn in a cell of cell x cell pixels, aspect ratio kept,
// at the cell's top-left corner: wider than high -> cell wide; otherwise cell high.
Size proportionalDrawSize(int width, int height, int cell = 100);

constexpr int kThumbnailSide = 100;
constexpr int kThumbnailPitch = 120;
constexpr int kThumbnailMargin = 10;

// Top-left of thumbnail k (0-based): column k mod 2, row k div 2, relative to the strip's
// visible area when it is scrolled down by scrollOffset pixels.
Point thumbnailCell(int index, int scrollOffset = 0);

// The selection rectangle of two corners: Left/Top the smaller, Right/Bottom the larger
// coordinate; Right and Bottom are exclusive.
Rect normalizedSelection(Point a, Point b);

}  // namespace zol
