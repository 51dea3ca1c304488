#include <gtest/gtest.h>

#include "viewer/uri_list.h"

namespace zol {
namespace {

TEST(ViewerUriList, EveryUnsafeByteIsPercentEncoded) {
  struct Case {
    std::string path, uri;
  };
  const Case cases[] = {
      {"/home/u/a.jpg", "file:///home/u/a.jpg"},
      {"/home/u/Zol ScreenShot Files/20240101-120000.jpg",
       "file:///home/u/Zol%20ScreenShot%20Files/20240101-120000.jpg"},
      {"/t/it's \"q\".jpg", "file:///t/it%27s%20%22q%22.jpg"},
      {"/t/#1 100%.JPG", "file:///t/%231%20100%25.JPG"},
      {"/t/a\nb\r.png", "file:///t/a%0Ab%0D.png"},
      {"/t/\xE5\x86\x99.jpg", "file:///t/%E5%86%99.jpg"},
      {std::string("/t/\xFF\xFE.bmp"), "file:///t/%FF%FE.bmp"},
      {"/t/a?b&c=d;e+f.gif", "file:///t/a%3Fb%26c%3Dd%3Be%2Bf.gif"},
      {"/t/~user_x-1.ico", "file:///t/~user_x-1.ico"},
      {"/t/back\\slash.jpg", "file:///t/back%5Cslash.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileUri(c.path), c.uri);
    EXPECT_EQ(pathFromFileUri(c.uri), c.path);
  }
}

TEST(ViewerUriList, ListHasOneCrLfLinePerPath) {
  EXPECT_EQ(uriList({"/a b.jpg", "/c.jpg"}), "file:///a%20b.jpg\r\nfile:///c.jpg\r\n");
  EXPECT_EQ(uriList({}), "");
}

TEST(ViewerUriList, ForeignUrisAreNotLocalPaths) {
  EXPECT_EQ(pathFromFileUri("http://x/a.jpg"), "");
  EXPECT_EQ(pathFromFileUri("file://localhost/a%20b.jpg"), "/a b.jpg");
  EXPECT_EQ(pathFromFileUri("file:///bad%zz"), "/bad%zz");
}

}  // namespace
}  // namespace zol
