#include "capture/print_geometry.h"

#include <cmath>
#include <stdexcept>

namespace zol {
namespace {
// One centimetre in inches.
constexpr double kInchPerCm = 1 / 2.54;

int truncToInt(double v) { return static_cast<int>(std::trunc(v)); }
}  // namespace

PageOrientation printOrientation(int pictureWidth, int pictureHeight) {
  const double ratio = static_cast<double>(pictureWidth) / pictureHeight;
  return ratio < 1 ? PageOrientation::Portrait : PageOrientation::Landscape;
}

PrintPlacement printPlacement(const PrinterMetrics& m, int pictureWidth, int pictureHeight,
                              bool half) {
  if (pictureWidth < 1 || pictureHeight < 1)
    throw std::invalid_argument("print placement: empty picture");
  if (!(m.dpiX > 0) || !(m.dpiY > 0))
    throw std::invalid_argument("print placement: printer resolution is not positive");

  const double mx = m.dpiX * kInchPerCm;
  const double my = m.dpiY * kInchPerCm;
  PrintPlacement p;
  p.width = m.paperWidth - 2 * mx;
  p.height = m.paperHeight - 2 * my;
  if (!(p.width > 0) || !(p.height > 0))
    throw std::invalid_argument("print placement: paper leaves no area inside the margins");
  p.x = mx - m.offsetX;
  p.y = my - m.offsetY;

  const double w = pictureWidth;
  const double h = pictureHeight;
  if (p.width / p.height >= w / h)
    p.width = w * p.height / h;
  else
    p.height = h * p.width / w;

  if (half) {
    p.width = p.width / 2;
    p.height = p.height / 2;
  }
  return p;
}

PrintRect truncated(const PrintPlacement& p) {
  return {truncToInt(p.x), truncToInt(p.y), truncToInt(p.width), truncToInt(p.height)};
}

}  // namespace zol
