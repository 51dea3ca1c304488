// The strip on a scaled screen (these tests run again with QT_SCALE_FACTOR 2 and 1.5):
// thumbnails are made in the screen's own pixels and drawn into their cells without being
// enlarged, and the cache entries written for them keep the standard sizes.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QImageReader>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <vector>

#include "tests/gui/viewer_gui_support.h"
#include "viewer/dd_image_qt.h"
#include "viewer/image_viewer_window.h"

namespace zol {
namespace {

using fx::CacheHome;
using fx::TempDir;

// A picture that any interpolation changes: red is a checker of single pixels, green and blue
// name the column and the row, so a shift by one pixel shows too.
QImage checker(int side) {
  QImage image(side, side, QImage::Format_RGB32);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      image.setPixel(x, y, qRgb(((x + y) & 1) * 255, x & 255, y & 255));
  return image;
}

// The first pixel (x, y) where `got` differs from `want` over want's size, or "" when none.
std::string firstDifference(const QImage& got, const QImage& want) {
  if (got.width() < want.width() || got.height() < want.height())
    return "too small: " + std::to_string(got.width()) + "x" + std::to_string(got.height());
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x)
      if ((got.pixel(x, y) & 0xffffff) != (want.pixel(x, y) & 0xffffff))
        return "at " + std::to_string(x) + "," + std::to_string(y);
  return {};
}

// The strip of one scan of `folder`: file name -> the held picture and the cell as drawn.
struct Shown {
  QImage held;
  QSize drawn;
  QImage grabbed;  // the thumbnail widget as painted, in the screen's pixels
  qreal grabbedRatio = 0;
};
std::map<std::string, Shown> scan(const std::string& folder, qreal& scale) {
  TF_ImageViewer w;
  w.Timer_OnCreate->stop();
  w.ImgPath = folder;
  w.ShowPrev();
  scale = w.devicePixelRatioF();
  std::map<std::string, Shown> out;
  for (TDDImage* t : w.thumbnails()) {
    const QPixmap grab = t->grab();
    out[t->FileName().substr(t->FileName().rfind('/') + 1)] = {
        t->currentImage(), t->drawnSize(), grab.toImage(), grab.devicePixelRatio()};
  }
  return out;
}

// Longest side of each entry in a cache folder; empty when the folder holds none.
std::vector<QSize> entrySizes(const std::string& folder) {
  std::vector<QSize> out;
  const QDir dir(QString::fromStdString(folder));
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
    out.push_back(QImageReader(dir.filePath(name)).size());
  return out;
}

QSize times(QSize s, qreal scale) {
  return {static_cast<int>(std::lround(s.width() * scale)),
          static_cast<int>(std::lround(s.height() * scale))};
}

TEST(ViewerAtScale, ThumbnailsInTheScreensPixelsWithEntriesOfTheStandardSizes) {
  TempDir pictures, home;
  CacheHome env(home.path());
  const std::string root = home.path() + "/thumbnails";
  // The scale the run was started with; the window is on that screen.
  qreal expectedScale = 1;
  if (const char* s = std::getenv("QT_SCALE_FACTOR"); s && *s) expectedScale = std::atof(s);
  // A checker exactly as large as a cell in the screen's pixels, shown pixel for pixel.
  const int side = static_cast<int>(std::lround(100 * expectedScale));
  const QImage source = checker(side);
  fx::writeBytes(pictures.file("checker.png"), fx::qtImageBytes(source, "png"));
  fx::writeJpeg(pictures.file("wide.jpg"), 1920, 1080, fx::solid(200, 0, 0));

  // The first opening decodes the files and writes their entries, the second reads those.
  for (const char* opening : {"from the files", "from the cache"}) {
    SCOPED_TRACE(opening);
    qreal scale = 0;
    const auto shown = scan(pictures.path(), scale);
    ASSERT_EQ(scale, expectedScale);
    ASSERT_EQ(shown.size(), 2u);

    const Shown& c = shown.at("checker.png");
    EXPECT_EQ(c.drawn, QSize(100, 100));
    EXPECT_EQ(c.held.devicePixelRatio(), scale);
    EXPECT_EQ(c.held.size(), QSize(side, side));
    EXPECT_EQ(firstDifference(c.held, source), "");
    // Painted into its cell as it is: every pixel of the checker survives.
    EXPECT_EQ(c.grabbedRatio, scale);
    EXPECT_EQ(c.grabbed.size(), QSize(side, side));
    EXPECT_EQ(firstDifference(c.grabbed, source), "");

    const Shown& wide = shown.at("wide.jpg");
    EXPECT_EQ(wide.drawn, QSize(100, 56));
    EXPECT_EQ(wide.held.devicePixelRatio(), scale);
    EXPECT_EQ(wide.held.size(), times(wide.drawn, scale));
    EXPECT_EQ(wide.held.pixelColor(wide.held.width() / 2, wide.held.height() / 2).red() / 10, 20);

    // Entries in the folder of the standard size that holds the cell's pixels: normal/ (128)
    // at a scale of 1, large/ (256) at 1.5 and 2, each reduced to that size, never enlarged.
    const bool large = side > 128;
    const std::vector<QSize> written = entrySizes(root + "/" + (large ? "large" : "normal"));
    const std::vector<QSize> none = entrySizes(root + "/" + (large ? "normal" : "large"));
    EXPECT_TRUE(none.empty());
    const int entrySide = large ? 256 : 128;
    std::vector<QSize> want = {QSize(entrySide, entrySide * 1080 / 1920), QSize(side, side)};
    std::vector<QSize> got = written;
    const auto byWidth = [](QSize a, QSize b) { return a.width() > b.width(); };
    std::sort(want.begin(), want.end(), byWidth);
    std::sort(got.begin(), got.end(), byWidth);
    EXPECT_EQ(got, want);
  }
}

// Runs with two screens of the scales 1 and 2 (gui_viewer_thumbnails_on_a_second_screen).
TEST(ViewerAtScale, MovedToAScreenOfAnotherScaleTheStripIsMadeAgain) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.size() < 2 || screens[0]->devicePixelRatio() == screens[1]->devicePixelRatio())
    GTEST_SKIP() << "needs two screens of different scales";
  TempDir pictures, home;
  CacheHome env(home.path());
  fx::writeJpeg(pictures.file("wide.jpg"), 1920, 1080, fx::solid(200, 0, 0));
  TF_ImageViewer w;
  w.Timer_OnCreate->stop();
  w.ImgPath = pictures.path();
  w.show();
  w.windowHandle()->setScreen(screens[0]);
  w.ShowPrev();
  const auto heldRatio = [&w] {
    const auto t = w.thumbnails();
    return t.size() == 1 ? t[0]->currentImage().devicePixelRatio() : 0.0;
  };
  ASSERT_EQ(heldRatio(), screens[0]->devicePixelRatio());

  for (QScreen* screen : {screens[1], screens[0]}) {
    w.windowHandle()->setScreen(screen);
    const qreal want = screen->devicePixelRatio();
    ASSERT_EQ(w.devicePixelRatioF(), want);
    // The strip is made again from the window's events: wait for it.
    QElapsedTimer waited;
    waited.start();
    while (heldRatio() != want && waited.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(heldRatio(), want) << "the strip was never made again at the screen's scale";
    EXPECT_EQ(w.thumbnails()[0]->currentImage().size(), times(QSize(100, 56), want));
  }
}

}  // namespace
}  // namespace zol
