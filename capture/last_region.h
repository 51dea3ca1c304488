#pragma once
// 前回の範囲で取り込む: the rectangle of the last region capture, kept in the settings file,
// read back and checked against the outputs of the moment. Rules only, no display.

#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "platform/screen/screen.h"

namespace zol {

// The four values as the settings file holds them (left, top, width, height in logical
// desktop coordinates); nullopt for a missing key.
struct LastRegionText {
  std::optional<std::string> left, top, width, height;
};

// The rectangle the values name. Nothing for garbage: a missing value or one that is no
// integer (by the settings file's integer rule), a width or height of zero or less, or an
// edge beyond the 32-bit range.
std::optional<Rect> parseLastRegion(const LastRegionText& text);

// The values that name `region` (decimal).
LastRegionText lastRegionText(const Rect& region);

// True when `region` has area and lies wholly within the union of the outputs' logical
// rectangles (outputs that touch or overlap count as one surface; a gap between them does
// not).
bool fitsOutputs(const Rect& region, const std::vector<ScreenOutput>& outputs);

}  // namespace zol
