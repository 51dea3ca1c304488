#include "platform/desktop/portal_path.h"

#include <gtest/gtest.h>

namespace zol {
namespace {

// The path must be the very one the portal makes, or the Response subscribed before the
// call is never heard.
struct PathCase {
  const char* uniqueName;
  const char* token;
  const char* path;
};

constexpr PathCase kPaths[] = {
    {":1.42", "zol_7_1", "/org/freedesktop/portal/desktop/request/1_42/zol_7_1"},
    {":1.4711", "t", "/org/freedesktop/portal/desktop/request/1_4711/t"},
    {":12.3", "zol_100_25", "/org/freedesktop/portal/desktop/request/12_3/zol_100_25"},
    // A name without the colon (not a unique name) is taken as it is.
    {"1.42", "a", "/org/freedesktop/portal/desktop/request/1_42/a"},
};

TEST(PortalRequestPath, IsTheSenderWithoutColonAndWithUnderscoresThenTheToken) {
  for (const PathCase& c : kPaths) {
    SCOPED_TRACE(c.uniqueName);
    EXPECT_EQ(portalRequestPath(c.uniqueName, c.token), c.path);
  }
}

}  // namespace
}  // namespace zol
