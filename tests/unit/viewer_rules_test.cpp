#include <gtest/gtest.h>

#include "viewer/viewer_rules.h"

namespace zol {
namespace {

TEST(ViewerRules, ExtensionTestUsesTheLowerCasedName) {
  struct Case {
    const char* name;
    bool picture;
  };
  const Case cases[] = {
      {"20240101-120000.jpg", true},
      {"IMG_0001.JPG", true},
      {"a.JPEG", true},
      {"a.jpeg", true},
      {"a.Gif", true},
      {"a.png", true},
      {"a.BMP", true},
      {"a.ico", true},
      {"a.pdf", false},
      {"a.jpe", false},
      {"a.tif", false},
      {"noextension", false},
      {"a.jpg.txt", false},
      {"a.txt.jpg", true},
      {".jpg", true},
      {"a.", false},
      {"\xE5\x86\x99\xE7\x9C\x9F.JPG", true},  // UTF-8 stays, only ASCII folds
      {"a.JP\xC3\x89G", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isPictureExtension(extensionOf(asciiLower(c.name))), c.picture);
  }
}

TEST(ViewerRules, AsciiLowerFoldsOnlyAsciiLetters) {
  EXPECT_EQ(asciiLower("IMG_0001.JPG"), "img_0001.jpg");
  EXPECT_EQ(asciiLower("\xC3\x89T\xC3\x89.JPG"), "\xC3\x89t\xC3\x89.jpg");
  EXPECT_EQ(asciiLower(std::string("A\xFF"
                                   "B",
                                   3)),
            std::string("a\xFF"
                        "b",
                        3));
}

TEST(ViewerRules, ExtensionIsTakenFromTheLastComponentOnly) {
  EXPECT_EQ(extensionOf("/home/u/shots.d/readme"), "");
  EXPECT_EQ(extensionOf("/home/u/shots.d/a.jpg"), ".jpg");
  EXPECT_EQ(extensionOf("a.b.c"), ".c");
}

TEST(ViewerRules, ThumbnailBitmapSizes) {
  struct Case {
    int w, h;
    bool reduced;
    int tw, th;
  };
  const Case cases[] = {
      {1920, 1080, true, 100, 56}, {1080, 1920, true, 56, 100}, {400, 300, true, 100, 75},
      {333, 100, true, 100, 30},   {101, 101, true, 100, 100},  {100, 100, false, 0, 0},
      {80, 60, false, 0, 0},       {101, 100, true, 100, 99},   {100, 101, true, 99, 100},
      {1, 1, false, 0, 0},         {3840, 2160, true, 100, 56}, {7680, 1080, true, 100, 14},
      {10000, 1, true, 100, 1},    {1, 10000, true, 1, 100},    {65500, 65500, true, 100, 100},
      {150, 40, true, 100, 26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const auto s = thumbnailBitmapSize(c.w, c.h);
    ASSERT_EQ(s.has_value(), c.reduced);
    if (s) {
      EXPECT_EQ(*s, (Size{c.tw, c.th}));
    }
  }
}

TEST(ViewerRules, PictureIsDrawnFittedAtTheCellsTopLeft) {
  struct Case {
    int w, h, dw, dh;
  };
  const Case cases[] = {
      {100, 56, 100, 56}, {56, 100, 56, 100}, {100, 100, 100, 100},
      {80, 60, 100, 75},  {60, 80, 75, 100},  {16, 16, 100, 100},
      {32, 8, 100, 25},   {100, 75, 100, 75}, {100, 1, 100, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(proportionalDrawSize(c.w, c.h), (Size{c.dw, c.dh}));
  }
}

TEST(ViewerRules, CellsOfTheStrip) {
  struct Case {
    int index, scroll, x, y;
  };
  const Case cases[] = {
      {0, 0, 10, 10},   {1, 0, 130, 10}, {2, 0, 10, 130},   {3, 0, 130, 130},     {4, 0, 10, 250},
      {9, 0, 130, 490}, {2, 50, 10, 80}, {7, 300, 130, 70}, {999, 0, 130, 59890},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " scrolled " << c.scroll);
    const Point p = thumbnailCell(c.index, c.scroll);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
  // The last column's right edge stays inside the 270-pixel strip.
  EXPECT_EQ(thumbnailCell(1).x + kThumbnailSide, 230);
}

TEST(ViewerRules, SelectionIsNormalised) {
  struct Case {
    Point a, b;
    Rect r;
  };
  const Case cases[] = {
      {{30, 40}, {10, 20}, {10, 20, 30, 40}}, {{10, 20}, {30, 40}, {10, 20, 30, 40}},
      {{30, 20}, {10, 40}, {10, 20, 30, 40}}, {{10, 40}, {30, 20}, {10, 20, 30, 40}},
      {{5, 5}, {5, 5}, {5, 5, 5, 5}},         {{5, 5}, {25, 5}, {5, 5, 25, 5}},
      {{-10, 3}, {4, -7}, {-10, -7, 4, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y);
    EXPECT_EQ(normalizedSelection(c.a, c.b), c.r);
  }
  EXPECT_EQ(normalizedSelection({30, 40}, {10, 20}).width(), 20);
}

}  // namespace
}  // namespace zol
