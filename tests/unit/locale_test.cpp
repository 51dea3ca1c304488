#include <gtest/gtest.h>

#include <cstdio>

// Guards the second run: under the comma-decimal locale the C library really does print commas,
// so a number writer that leaned on printf would be caught by the format tests.
TEST(Locale, EnvironmentLocaleIsActive) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", 0.5);
  const bool comma = std::getenv("ZOL_REQUIRE_LOCALE") != nullptr;
  EXPECT_STREQ(buf, comma ? "0,5" : "0.5");
}
