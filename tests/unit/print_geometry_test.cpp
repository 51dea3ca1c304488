#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "capture/print_geometry.h"

namespace zol {
namespace {

constexpr PrinterMetrics kA4Portrait600{600, 600, 4960, 7016, 100, 100};
constexpr PrinterMetrics kA4Landscape600{600, 600, 7016, 4960, 100, 100};

struct PlacementCase {
  const char* what;
  PrinterMetrics metrics;
  int w, h;
  bool half;
  PrintRect expected;
};

const PlacementCase kPlacements[] = {
    {"tall capture, full height", kA4Portrait600, 1080, 1920, false, {136, 136, 3680, 6543}},
    {"tall capture, half size", kA4Portrait600, 1080, 1920, true, {136, 136, 1840, 3271}},
    {"wide capture, full width", kA4Landscape600, 1920, 1080, false, {136, 136, 6543, 3680}},
    {"wide capture, half size", kA4Landscape600, 1920, 1080, true, {136, 136, 3271, 1840}},
    {"square capture on landscape paper",
     kA4Landscape600,
     1000,
     1000,
     false,
     {136, 136, 4487, 4487}},
    // 1 cm at 254 dpi is 99.99999999999999 device pixels with the factor 1/2.54, so the area
    // is exactly 2000 x 1000 and its corner truncates to 99: a picture of the area's own ratio
    // fills it completely.
    {"exact ratio fills the area",
     {254, 254, 2200, 1200, 0, 0},
     2000,
     1000,
     false,
     {99, 99, 2000, 1000}},
    {"exact ratio, half size", {254, 254, 2200, 1200, 0, 0}, 2000, 1000, true, {99, 99, 1000, 500}},
    {"printable area at the paper's corner",
     {600, 600, 4960, 7016, 0, 0},
     1080,
     1920,
     false,
     {236, 236, 3680, 6543}},
    {"printable area starting beyond 1 cm",
     {600, 600, 4960, 7016, 300, 250},
     1080,
     1920,
     false,
     {-63, -13, 3680, 6543}},
    {"different resolution across and down",
     {600, 300, 4960, 3508, 100, 50},
     1080,
     1920,
     false,
     {136, 68, 1840, 3271}},
    {"Qt high resolution A4 landscape",
     {1200, 1200, 14033, 9917, 167, 167},
     1920,
     1080,
     false,
     {305, 305, 13088, 7362}},
    {"one pixel picture", kA4Portrait600, 1, 1, false, {136, 136, 4487, 4487}},
};

TEST(PrintPlacement, MarginsFitAndHalfSize) {
  for (const auto& c : kPlacements) {
    SCOPED_TRACE(c.what);
    const PrintRect r = truncated(printPlacement(c.metrics, c.w, c.h, c.half));
    EXPECT_EQ(std::tuple(r.x, r.y, r.width, r.height),
              std::tuple(c.expected.x, c.expected.y, c.expected.width, c.expected.height));
  }
}

TEST(PrintPlacement, KeepsFractionsUntilTruncated) {
  const PrintPlacement p = printPlacement(kA4Portrait600, 1080, 1920, false);
  EXPECT_NEAR(p.x, 136.2204724409, 1e-9);
  EXPECT_NEAR(p.y, 136.2204724409, 1e-9);
  EXPECT_NEAR(p.width, 3680.7519685039, 1e-9);
  EXPECT_NEAR(p.height, 6543.5590551181, 1e-9);
  // Half size halves the unrounded values and leaves the corner where it was.
  const PrintPlacement h = printPlacement(kA4Portrait600, 1080, 1920, true);
  EXPECT_DOUBLE_EQ(h.width, p.width / 2);
  EXPECT_DOUBLE_EQ(h.height, p.height / 2);
  EXPECT_DOUBLE_EQ(h.x, p.x);
  EXPECT_DOUBLE_EQ(h.y, p.y);
}

TEST(PrintPlacement, RejectsWhatCannotBePlaced) {
  const struct {
    const char* what;
    PrinterMetrics metrics;
    int w, h;
  } bad[] = {
      {"zero width", kA4Portrait600, 0, 100},
      {"zero height", kA4Portrait600, 100, 0},
      {"no resolution", {0, 600, 4960, 7016, 0, 0}, 100, 100},
      {"no paper", {600, 600, 0, 0, 0, 0}, 100, 100},
      {"paper within the margins", {600, 600, 472, 7016, 0, 0}, 100, 100},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(printPlacement(c.metrics, c.w, c.h, false), std::invalid_argument);
  }
}

TEST(PrintOrientation, PortraitOnlyWhenTallerThanWide) {
  const struct {
    int w, h;
    PageOrientation expected;
  } cases[] = {
      {1080, 1920, PageOrientation::Portrait},  {1920, 1080, PageOrientation::Landscape},
      {1000, 1000, PageOrientation::Landscape}, {999, 1000, PageOrientation::Portrait},
      {1, 2, PageOrientation::Portrait},        {2, 1, PageOrientation::Landscape},
      {1, 1, PageOrientation::Landscape},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(printOrientation(c.w, c.h), c.expected);
  }
}

}  // namespace
}  // namespace zol
