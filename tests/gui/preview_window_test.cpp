#include "capture/preview_window.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>

#include <string>

namespace zol {
namespace {

TEST(PreviewWindow, LayoutAndFlags) {
  TF_Pre pre;
  EXPECT_EQ(pre.windowTitle().toStdString(), "Zol VariduRozu2");
  EXPECT_EQ(pre.size(), QSize(413, 440));
  EXPECT_EQ(pre.minimumSize(), pre.maximumSize());
  const Qt::WindowFlags f = pre.windowFlags();
  EXPECT_TRUE(f & Qt::CustomizeWindowHint);
  EXPECT_FALSE(
      f & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
  EXPECT_EQ(pre.palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(pre.Image1->geometry(), QRect(8, 35, 400, 400));
  EXPECT_EQ(pre.Label1->geometry(), QRect(8, 8, 359, 21));
  EXPECT_EQ(pre.Label1->text().toStdString(), "印刷 又は 画像ファイル保存プレビュー");
  EXPECT_EQ(pre.Label1->font().pixelSize(), 21);
  EXPECT_TRUE(pre.Label1->font().bold());
  EXPECT_EQ(pre.L_SaveFilePath->pos(), QPoint(24, 368));
  EXPECT_EQ(pre.L_SaveFilePath->font().pixelSize(), 12);
  EXPECT_EQ(pre.font().pixelSize(), 13);
  EXPECT_FALSE(pre.isVisible());
  EXPECT_EQ(pre.windowIcon().availableSizes().value(0), QSize(48, 48));
}

TEST(PreviewWindow, PictureScaledDownAtTopLeftNeverEnlarged) {
  TF_Pre pre;
  // In this order each shown size differs from the last in both sides, in its height only,
  // then in its width only: the picture is made anew for each.
  struct Case {
    int w, h;
    QSize shown;
    std::uint8_t red;
  };
  const Case kCases[] = {
      {1920, 1080, {400, 225}, 200}, {1600, 1200, {400, 300}, 180}, {300, 300, {300, 300}, 160},
      {300, 200, {300, 200}, 140},   {1080, 1920, {225, 400}, 120},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Bitmap24 b(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) b.setPixel(x, y, c.red, 100, 50);
    pre.setPicture(b);
    // The box's size on the screen; in the screen's own pixels where it is scaled (the test
    // runs again with QT_SCALE_FACTOR 2 and 1.5).
    const qreal scale = pre.devicePixelRatioF();
    const QSize pixels(qRound(c.shown.width() * scale), qRound(c.shown.height() * scale));
    const QImage shown = pre.Image1->pixmap().toImage();
    EXPECT_EQ(pre.Image1->pixmap().deviceIndependentSize().toSize(), c.shown);
    EXPECT_EQ(pre.shownPicture().size(), pixels);
    EXPECT_EQ(shown.size(), pixels);
    EXPECT_EQ(pre.shownPicture().pixelColor(pixels.width() / 2, pixels.height() / 2),
              QColor(c.red, 100, 50));
    // The last row and column are this picture's too, not the last one's.
    EXPECT_EQ(shown.pixelColor(pixels.width() - 1, pixels.height() - 1), QColor(c.red, 100, 50));
    EXPECT_EQ(pre.Image1->alignment(), Qt::AlignLeft | Qt::AlignTop);
  }
  // A next picture of the same size (written over the last one's bytes) is the one shown,
  // in the window's picture and in its label alike.
  for (const QColor colour : {QColor(10, 20, 30), QColor(40, 50, 60)}) {
    Bitmap24 b(1080, 1920);
    for (int y = 0; y < 1920; ++y)
      for (int x = 0; x < 1080; ++x)
        b.setPixel(x, y, static_cast<std::uint8_t>(colour.red()),
                   static_cast<std::uint8_t>(colour.green()),
                   static_cast<std::uint8_t>(colour.blue()));
    pre.setPicture(b);
    EXPECT_EQ(pre.shownPicture().pixelColor(100, 200), colour);
    EXPECT_EQ(pre.Image1->pixmap().toImage().pixelColor(100, 200), colour);
  }
}

TEST(PreviewWindow, PathLineSizesItself) {
  TF_Pre pre;
  pre.setPathLine("/home/u/Documents/Zol ScreenShot Files/20210409-142530.jpg");
  EXPECT_EQ(pre.L_SaveFilePath->text().toStdString(),
            "/home/u/Documents/Zol ScreenShot Files/20210409-142530.jpg");
  EXPECT_GT(pre.L_SaveFilePath->width(), 200);
  pre.setPathLine("");
  EXPECT_EQ(pre.L_SaveFilePath->text().toStdString(), "");
}

TEST(PreviewWindow, ShownCentredAndHidden) {
  TF_Pre pre;
  pre.show();
  EXPECT_TRUE(pre.isVisible());
  pre.hide();
  EXPECT_FALSE(pre.isVisible());
}

}  // namespace
}  // namespace zol

namespace zol {
namespace {

// The preview stays in front for the whole of the bring-to-front's pauses: never less than
// 100 + 300 ms however the event loop's timers round.
TEST(PreviewWindow, BringToFrontNeverShorterThanItsPauses) {
  TF_Pre pre;
  pre.show();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    QElapsedTimer took;
    took.start();
    SetTopMost(&pre);
    EXPECT_GE(took.nsecsElapsed(), 400'000'000);
  }
  pre.hide();
}

}  // namespace
}  // namespace zol
