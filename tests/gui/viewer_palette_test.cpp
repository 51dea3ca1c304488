// Palette and one-bit pictures (PNG colormaps of 1, 4 and 8 bits, BMPs of 1, 4 and 8 bits
// plain and run-length encoded, GIF) in the strip and in the picture pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMovie>
#include <QTimer>

#include "tests/gui/viewer_gui_support.h"
#include "viewer/dd_image_qt.h"
#include "viewer/image_viewer_window.h"
#include "viewer/picture_loader_qt.h"
#include "viewer/viewer_rules.h"

namespace zol {
namespace {

using fx::TempDir;

// What a fixture holds: vertical bands of equal width, left to right (see data/palette/README).
struct Fixture {
  const char* file;
  int width, height;
  std::vector<QRgb> bands;
};

const std::vector<QRgb> kTwo = {qRgb(255, 255, 0), qRgb(0, 0, 255)};
const std::vector<QRgb> kEight = {qRgb(255, 0, 0),     qRgb(0, 255, 0),   qRgb(0, 0, 255),
                                  qRgb(255, 255, 0),   qRgb(255, 0, 255), qRgb(0, 255, 255),
                                  qRgb(255, 255, 255), qRgb(0, 0, 0)};
std::vector<QRgb> twenty() {
  std::vector<QRgb> out;
  for (int i = 0; i < 20; ++i) out.push_back(qRgb(13 * i, 255 - 11 * i, (53 * i) % 256));
  return out;
}

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = {
      {"pal1.png", 160, 80, kTwo},
      {"pal1_flat.png", 108, 192, {qRgb(255, 255, 0)}},
      {"pal1_flat_1080x1920.png", 1080, 1920, {qRgb(255, 255, 0)}},
      {"mono_flat_1080x1920.bmp", 1080, 1920, {qRgb(255, 255, 0)}},  // written below
      {"pal1_small.png", 40, 20, kTwo},
      {"pal4.png", 160, 80, kEight},
      {"pal8.png", 160, 80, twenty()},
      {"pal1.bmp", 160, 80, kTwo},
      {"pal4.bmp", 160, 80, kEight},
      {"pal4_rle.bmp", 160, 80, kEight},
      {"pal8.bmp", 160, 80, twenty()},
      {"pal8_rle.bmp", 160, 80, twenty()},
      {"pal8.gif", 160, 80, kEight},
  };
  return all;
}

// A flat yellow 1-bit BMP of a portrait screen, as an image program saves it (too large to keep
// as a file: 255 KB).
std::string monoFlatBmp(int w, int h) {
  const int stride = (w + 31) / 32 * 4;
  const int offset = 14 + 40 + 2 * 4;
  std::string b;
  auto u16 = [&](unsigned v) {
    b += char(v & 255);
    b += char(v >> 8 & 255);
  };
  auto u32 = [&](unsigned v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  b += "BM";
  u32(static_cast<unsigned>(offset + stride * h));
  u32(0);
  u32(offset);
  u32(40);
  u32(static_cast<unsigned>(w));
  u32(static_cast<unsigned>(h));
  u16(1);
  u16(1);  // bits per pixel
  u32(0);
  u32(static_cast<unsigned>(stride * h));
  u32(2835);
  u32(2835);
  u32(2);
  u32(0);
  u32(0x00ffff00);  // index 0: yellow (blue, green, red, 0)
  u32(0x00ffffff);  // index 1: white
  b.append(static_cast<std::size_t>(stride * h), '\0');
  return b;
}

// The fixtures in one folder, made once.
const std::string& fixtureFolder() {
  static TempDir dir;
  static const bool made = [] {
    for (const Fixture& f : fixtures()) {
      if (std::string(f.file) == "mono_flat_1080x1920.bmp") {
        fx::writeBytes(dir.file(f.file), monoFlatBmp(f.width, f.height));
        continue;
      }
      const std::string kept = std::string(TEST_DATA_DIR) + "/palette/" + f.file;
      if (!QFile::copy(QFile::decodeName(kept.c_str()),
                       QFile::decodeName(dir.file(f.file).c_str())))
        throw std::runtime_error("missing fixture " + kept);
    }
    return true;
  }();
  (void)made;
  return dir.path();
}

std::string fixturePath(const Fixture& f) { return fixtureFolder() + "/" + f.file; }

// The first pixel where two pictures differ, for the failure message.
std::string firstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff)) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): %08x instead of %08x", x, y, a.pixel(x, y),
                      b.pixel(x, y));
        return text;
      }
  return "same pixels";
}

QImage expectedPicture(const Fixture& f) {
  QImage image(f.width, f.height, QImage::Format_RGB32);
  const int band = f.width / static_cast<int>(f.bands.size());
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      image.setPixel(x, y, f.bands[static_cast<std::size_t>(x / band)]);
  return image;
}

bool indexedOrMono(const QImage& image) {
  return image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB ||
         image.format() == QImage::Format_Indexed8;
}

// Each band's colour at its middle, in a picture of any size that shows the fixture scaled.
void expectBands(const Fixture& f, const QImage& image, QSize shown) {
  const int n = static_cast<int>(f.bands.size());
  for (int i = 0; i < n; ++i) {
    const int x = (2 * i + 1) * shown.width() / (2 * n);
    const QRgb got = image.pixel(x, shown.height() / 2);
    EXPECT_EQ(got & 0xffffff, f.bands[static_cast<std::size_t>(i)] & 0xffffff)
        << "band " << i << " at x " << x << " got " << std::hex << got;
  }
}

TEST(ViewerPalettePictures, ThumbnailsAreTrueColourAndKeepTheColours) {
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.file);
    ThumbnailPicture picture;
    QString error;
    const std::string path = fixturePath(f);
    ASSERT_TRUE(loadThumbnailPicture(path, asciiLower(extensionOf(path)), picture, error))
        << error.toStdString();
    const QImage image = picture.movie ? picture.movie->currentImage() : picture.image;
    QSize held(f.width, f.height);  // GIF pictures are held as loaded
    if (const auto s = thumbnailBitmapSize(f.width, f.height); s && !picture.movie)
      held = QSize(s->width, s->height);
    ASSERT_EQ(picture.size(), held);
    if (!picture.movie) {
      EXPECT_FALSE(indexedOrMono(image)) << image.format();
    }
    expectBands(f, image.convertToFormat(QImage::Format_RGB32), held);
  }
}

TEST(ViewerPalettePictures, StripDrawsThemInTheirColours) {
  TF_ImageViewer w;
  w.Timer_OnCreate->stop();
  w.ImgPath = fixtureFolder();
  w.show();
  w.ShowPrev();
  ASSERT_EQ(w.thumbnails().size(), fixtures().size());
  for (TDDImage* t : w.thumbnails()) {
    const std::string name = t->FileName().substr(t->FileName().rfind('/') + 1);
    SCOPED_TRACE(name);
    const auto f = std::find_if(fixtures().begin(), fixtures().end(),
                                [&](const Fixture& x) { return name == x.file; });
    ASSERT_NE(f, fixtures().end());
    EXPECT_FALSE(indexedOrMono(t->currentImage())) << t->currentImage().format();
    const QImage shot = t->grab().toImage().convertToFormat(QImage::Format_RGB32);
    expectBands(*f, shot, t->drawnSize());
  }
}

TEST(ViewerPalettePictures, PaneShowsThemExactlyAndTheRectangleCopyIsExact) {
  TF_ImageViewer w;
  w.Timer_OnCreate->stop();
  std::vector<std::string> errors;
  w.errorReport = [&](const std::string& m) { errors.push_back(m); };
  w.show();
  QApplication::processEvents();
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.file);
    w.MyShowPicture(fixturePath(f));
    ASSERT_EQ(w.shownFile(), fixturePath(f));
    const QImage expected = expectedPicture(f);
    EXPECT_EQ(w.ImageMain->picture().format(), QImage::Format_RGB32);
    EXPECT_EQ(firstDifference(w.ImageMain->picture(), expected), "same pixels");
    EXPECT_EQ(firstDifference(w.ImageMain->grab().toImage(), expected), "same pixels");

    // A rectangle across the bands, dragged from its lower right to its upper left.
    const QRect block(f.width / 8, f.height / 4, f.width / 2 + 3, f.height / 2);
    fx::press(w.ImageMain, block.bottomRight() + QPoint(1, 1));
    fx::moveTo(w.ImageMain, block.center());
    fx::moveTo(w.ImageMain, block.topLeft());
    fx::release(w.ImageMain, block.topLeft());
    const QImage copied =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(firstDifference(copied, expected.copy(block)), "same pixels");
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace zol
