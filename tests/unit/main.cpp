#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>

// Takes the locale from the environment, as the program does under Qt, so that the
// second run under a comma-decimal locale really exercises number formatting.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* required = std::getenv("ZOL_REQUIRE_LOCALE");
  if (!std::setlocale(LC_ALL, "") && required) {
    std::fprintf(stderr, "locale %s is not available on this machine\n", required);
    return 1;
  }
  try {
    std::locale::global(std::locale(""));
  } catch (const std::exception&) {
    if (required) return 1;
  }
  if (required) {
    const std::lconv* lc = std::localeconv();
    if (std::strcmp(lc->decimal_point, ",") != 0) {
      std::fprintf(stderr, "locale %s does not use a decimal comma\n", required);
      return 1;
    }
  }
  return RUN_ALL_TESTS();
}
