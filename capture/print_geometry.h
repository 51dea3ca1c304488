#pragma once
// Where a capture goes on the printed page: 1 cm margins, fitted without distortion,
// optionally at half size. Pure arithmetic on the printer's device values.

#include "platform/print/printer.h"

namespace zol {

// Portrait only for a picture taller than wide; a square one prints landscape.
PageOrientation printOrientation(int pictureWidth, int pictureHeight);

// The picture's place on the page in device pixels of the printable area, before truncation.
struct PrintPlacement {
  double x = 0, y = 0, width = 0, height = 0;
};

// The destination rectangle handed to the printer: each value of the placement truncated.
struct PrintRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PrintRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// The 1 cm margin area less the printable-area offset, then fitted to the picture's ratio:
// the full height when the area is at least as wide (relative to its height) as the picture,
// else the full width; halved when `half`. No rounding happens here.
// Throws std::invalid_argument for a picture side below 1, a resolution that is not positive,
// or a paper that leaves no area inside the margins.
PrintPlacement printPlacement(const PrinterMetrics& metrics, int pictureWidth, int pictureHeight,
                              bool half);

// Trunc of each value (toward zero).
PrintRect truncated(const PrintPlacement& placement);

}  // namespace zol
