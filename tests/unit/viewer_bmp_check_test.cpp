#include <gtest/gtest.h>

#include "tests/unit/viewer_fixtures.h"
#include "viewer/bmp_check.h"

namespace zol {
namespace {

bool complete(const std::string& b) {
  return bmpPixelDataComplete(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

TEST(BmpCheck, RowsPromisedByTheHeaderMustBeThere) {
  const std::string good = fx::bmpBytes(33, 7, fx::solid(1, 2, 3));
  std::string topDown = good;
  topDown[22] = static_cast<char>(-7);  // height -7: rows stored top-down
  for (int i = 23; i < 26; ++i) topDown[i] = '\xFF';
  struct Case {
    const char* what;
    std::string bytes;
    bool complete;
  };
  const Case cases[] = {
      {"whole file", good, true},
      {"top-down", topDown, true},
      {"last byte missing", good.substr(0, good.size() - 1), false},
      {"header only", good.substr(0, 54), false},
      {"cut inside the header", good.substr(0, 20), false},
      {"empty", "", false},
      {"text", "BM but not really a bitmap at all.........................", false},
      {"claims 60000 x 60000", fx::bmpClaimingSize(60000, 60000), false},
      {"claims width 0", fx::bmpClaimingSize(0, 5), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(complete(c.bytes), c.complete);
  }
}

}  // namespace
}  // namespace zol
