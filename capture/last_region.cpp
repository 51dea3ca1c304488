#include "capture/last_region.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/system/profile_file.h"

namespace zol {

std::optional<Rect> parseLastRegion(const LastRegionText& text) {
  if (!text.left || !text.top || !text.width || !text.height) return std::nullopt;
  const auto left = parseProfileInt(*text.left);
  const auto top = parseProfileInt(*text.top);
  const auto width = parseProfileInt(*text.width);
  const auto height = parseProfileInt(*text.height);
  if (!left || !top || !width || !height) return std::nullopt;
  if (*width <= 0 || *height <= 0) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  constexpr std::int64_t kMin = std::numeric_limits<int>::min();
  const std::int64_t l = *left, t = *top;
  const std::int64_t r = l + *width, b = t + *height;
  if (l < kMin || t < kMin || r > kMax || b > kMax) return std::nullopt;
  return Rect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
}

LastRegionText lastRegionText(const Rect& region) {
  return {std::to_string(region.left), std::to_string(region.top),
          std::to_string(static_cast<std::int64_t>(region.right) - region.left),
          std::to_string(static_cast<std::int64_t>(region.bottom) - region.top)};
}

bool fitsOutputs(const Rect& region, const std::vector<ScreenOutput>& outputs) {
  if (region.width() <= 0 || region.height() <= 0) return false;
  // The region cut into cells by every output edge inside it; each cell lies wholly inside or
  // wholly outside each output, so the region fits when every cell is in some output.
  std::vector<int> xs{region.left, region.right}, ys{region.top, region.bottom};
  for (const ScreenOutput& o : outputs) {
    for (const int x : {o.logical.left, o.logical.right})
      if (x > region.left && x < region.right) xs.push_back(x);
    for (const int y : {o.logical.top, o.logical.bottom})
      if (y > region.top && y < region.bottom) ys.push_back(y);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  for (std::size_t i = 0; i + 1 < xs.size(); ++i)
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
      const Rect cell{xs[i], ys[j], xs[i + 1], ys[j + 1]};
      const bool covered = std::any_of(outputs.begin(), outputs.end(), [&](const ScreenOutput& o) {
        return o.logical.left <= cell.left && o.logical.top <= cell.top &&
               o.logical.right >= cell.right && o.logical.bottom >= cell.bottom;
      });
      if (!covered) return false;
    }
  return true;
}

}  // namespace zol
