#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "tests/unit/viewer_fixtures.h"
#include "base/error_text.h"
#include "viewer/jpeg_reader.h"

namespace zol {
namespace {

using fx::TempDir;

void expectColour(const Bitmap24& b, int x, int y, int r, int g, int bl, int tolerance = 6) {
  const std::uint8_t* p = b.row(y) + 3 * x;
  EXPECT_NEAR(p[2], r, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(p[1], g, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(p[0], bl, tolerance) << "at " << x << "," << y;
}

TEST(JpegReader, ThumbnailsAreDecodedScaledToTheirReducedSize) {
  struct Case {
    int w, h;
    int tw, th;
    int maxDecodedW, maxDecodedH;
    fx::JpegOptions opt;
  };
  const Case cases[] = {
      {1920, 1080, 100, 56, 240, 135, {}},  // 1/8 of the picture, never full size
      {3840, 2160, 100, 56, 480, 270, {}},
      {1080, 1920, 56, 100, 135, 240, {}},
      {400, 300, 100, 75, 100, 75, {}},  // 2/8 gives exactly the target
      {333, 100, 100, 30, 125, 38, {}},
      {101, 101, 100, 100, 101, 101, {}},  // only full size reaches 100
      {150, 40, 100, 26, 113, 30, {}},
      {80, 60, 80, 60, 80, 60, {}},  // fits already: kept as it is
      {100, 100, 100, 100, 100, 100, {}},
      {1920, 1080, 100, 56, 240, 135, {90, true, false}},  // progressive
      {1920, 1080, 100, 56, 240, 135, {90, false, true}},  // grayscale
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.w << "x" << c.h << (c.opt.progressive ? " progressive" : "")
                 << (c.opt.grayscale ? " gray" : ""));
    const std::string path = dir.file("p.jpg");
    fx::writeJpeg(path, c.w, c.h, fx::solid(200, 120, 40), c.opt);
    Bitmap24 thumb;
    JpegDecodeInfo info;
    std::string error;
    ASSERT_TRUE(decodeJpegThumbnail(path, thumb, info, error)) << error;
    EXPECT_EQ(thumb.width(), c.tw);
    EXPECT_EQ(thumb.height(), c.th);
    EXPECT_EQ(info.sourceWidth, c.w);
    EXPECT_EQ(info.sourceHeight, c.h);
    EXPECT_LE(info.decodedWidth, c.maxDecodedW);
    EXPECT_LE(info.decodedHeight, c.maxDecodedH);
    EXPECT_GE(info.decodedWidth, c.tw);
    EXPECT_GE(info.decodedHeight, c.th);
    if (c.opt.grayscale) {
      const int gray = 200;  // the fixture writes the red channel as the gray value
      expectColour(thumb, c.tw / 2, c.th / 2, gray, gray, gray);
    } else {
      expectColour(thumb, 0, 0, 200, 120, 40);
      expectColour(thumb, c.tw - 1, c.th - 1, 200, 120, 40);
    }
  }
}

TEST(JpegReader, ReductionAveragesWhatEachThumbnailPixelCovers) {
  TempDir dir;
  const std::string path = dir.file("quarters.jpg");
  // Four quadrants; the reduced picture keeps them in place.
  fx::writeJpeg(path, 1600, 800, [](int x, int y, std::uint8_t rgb[3]) {
    const bool right = x >= 800, bottom = y >= 400;
    rgb[0] = right ? 0 : 250;
    rgb[1] = bottom ? 250 : 0;
    rgb[2] = right ? 250 : 0;
  });
  Bitmap24 thumb;
  JpegDecodeInfo info;
  std::string error;
  ASSERT_TRUE(decodeJpegThumbnail(path, thumb, info, error)) << error;
  ASSERT_EQ(thumb.width(), 100);
  ASSERT_EQ(thumb.height(), 50);
  expectColour(thumb, 10, 10, 250, 0, 0, 10);
  expectColour(thumb, 90, 10, 0, 0, 250, 10);
  expectColour(thumb, 10, 40, 250, 250, 0, 10);
  expectColour(thumb, 90, 40, 0, 250, 250, 10);
}

TEST(JpegReader, FullSizeDecode) {
  TempDir dir;
  const std::string path = dir.file("IMG_0001.JPG");
  fx::writeJpeg(path, 640, 480, [](int x, int, std::uint8_t rgb[3]) {
    rgb[0] = x < 320 ? 255 : 0;
    rgb[1] = 0;
    rgb[2] = x < 320 ? 0 : 255;
  });
  Bitmap24 full;
  std::string error;
  ASSERT_TRUE(decodeJpegFile(path, full, error)) << error;
  EXPECT_EQ(full.width(), 640);
  EXPECT_EQ(full.height(), 480);
  expectColour(full, 100, 100, 255, 0, 0, 8);
  expectColour(full, 500, 300, 0, 0, 255, 8);
  int w = 0, h = 0;
  ASSERT_TRUE(readJpegSize(path, w, h, error));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST(JpegReader, BadFilesFailCleanly) {
  TempDir dir;
  const std::string good = fx::jpegBytes(800, 600, fx::solid(1, 2, 3));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"zero bytes", ""},
      {"text", "this is not a picture\n"},
      {"only the start marker", "\xFF\xD8"},
      {"truncated in the header", good.substr(0, 100)},
      {"truncated in the data", good.substr(0, good.size() / 2)},
      {"last bytes missing", good.substr(0, good.size() - 2 - 40)},
      {"header claims 60000 x 60000", fx::jpegClaimingSize(60000, 60000)},
      {"header claims 20000 x 20000", fx::jpegClaimingSize(20000, 20000)},
      {"header claims 65500 x 8", fx::jpegClaimingSize(65500, 8)},
      {"garbage after the start marker",
       std::string("\xFF\xD8\xFF\xC0\x00\x02", 6) + std::string(64, '\x55')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("bad.jpg");
    fx::writeBytes(path, c.bytes);
    Bitmap24 out;
    JpegDecodeInfo info;
    std::string error;
    EXPECT_FALSE(decodeJpegThumbnail(path, out, info, error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_TRUE(out.empty());
    error.clear();
    EXPECT_FALSE(decodeJpegFile(path, out, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(JpegReader, HugeHeadersAreRefusedBeforeDecoding) {
  TempDir dir;
  const std::string path = dir.file("huge.jpg");
  fx::writeBytes(path, fx::jpegClaimingSize(60000, 60000));
  Bitmap24 out;
  JpegDecodeInfo info;
  std::string error;
  EXPECT_FALSE(decodeJpegThumbnail(path, out, info, error));
  EXPECT_NE(error.find(error_texts::kPictureTooLarge), std::string::npos) << error;
  EXPECT_EQ(info.decodedWidth, 0);  // never started
  EXPECT_EQ(info.sourceWidth, 60000);
  // A full-size decode refuses anything past 64 megapixels.
  fx::writeBytes(path, fx::jpegClaimingSize(10000, 8000));
  EXPECT_FALSE(decodeJpegFile(path, out, error));
  EXPECT_NE(error.find(error_texts::kPictureTooLarge), std::string::npos) << error;
}

TEST(JpegReader, OnlyRegularFilesAreOpened) {
  TempDir dir;
  ::mkfifo(dir.file("pipe.jpg").c_str(), 0644);  // opening it for reading would block
  ::mkdir(dir.file("folder.jpg").c_str(), 0755);
  for (const char* name : {"pipe.jpg", "folder.jpg", "missing.jpg"}) {
    SCOPED_TRACE(name);
    Bitmap24 out;
    JpegDecodeInfo info;
    std::string error;
    EXPECT_FALSE(decodeJpegThumbnail(dir.file(name), out, info, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(JpegReader, NamesAreUsedAsTheFileSystemSpellsThem) {
  TempDir dir;
  for (const std::string& name : {std::string("a b #1 100%.JPG"), std::string("q\"'\n.jpeg"),
                                  std::string("\xFF\xFE.jpg"), std::string("\xE5\x86\x99.JPG")}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    fx::writeJpeg(path, 300, 200, fx::solid(9, 9, 9));
    Bitmap24 out;
    JpegDecodeInfo info;
    std::string error;
    EXPECT_TRUE(decodeJpegThumbnail(path, out, info, error)) << error;
    EXPECT_EQ(out.width(), 100);
  }
}

}  // namespace
}  // namespace zol
