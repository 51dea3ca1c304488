#include <gtest/gtest.h>

#include "capture/capture_name.h"

namespace {

std::tm at(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

TEST(CaptureName, IsTheLocalTimeStamp) {
  const std::pair<std::tm, const char*> cases[] = {
      {at(2021, 4, 9, 14, 25, 30), "20210409-142530"},
      {at(2026, 12, 31, 23, 59, 59), "20261231-235959"},
      {at(2000, 1, 1, 0, 0, 0), "20000101-000000"},
      {at(1999, 10, 5, 9, 7, 3), "19991005-090703"},
  };
  for (const auto& [t, expected] : cases) EXPECT_EQ(zol::captureName(t), expected);
}

TEST(CaptureName, ClockGivesFifteenCharacters) {
  EXPECT_EQ(zol::captureName(zol::Clock().now()).size(), 15u);
}

}  // namespace
