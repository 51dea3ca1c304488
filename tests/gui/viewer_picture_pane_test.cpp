#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include "tests/gui/viewer_gui_support.h"
#include "viewer/dd_image_qt.h"
#include "viewer/image_viewer_window.h"

namespace zol {
namespace {

using fx::TempDir;

struct Pane {
  TempDir dir;
  TF_ImageViewer w;
  std::vector<std::string> errors;
  QImage pattern = fx::patternImage(320, 240);
  std::string patternPath = dir.file("Pattern.PNG");

  Pane() {
    w.Timer_OnCreate->stop();
    w.ImgPath = dir.path();
    w.errorReport = [this](const std::string& m) { errors.push_back(m); };
    fx::writeBytes(patternPath, fx::qtImageBytes(pattern, "png"));
    w.resize(784, 627);
    w.show();
    QApplication::processEvents();
  }
  TDDImage* thumb(const std::string& name) {
    for (auto* t : w.thumbnails())
      if (t->FileName() == dir.file(name)) return t;
    return nullptr;
  }
  void click(QWidget* target, QPoint at = {20, 20}) {
    fx::press(target, at);
    fx::release(target, at);
  }
  void select(QPoint from, QPoint to, Qt::MouseButton releaseWith = Qt::LeftButton) {
    fx::press(w.ImageMain, from);
    fx::moveTo(w.ImageMain, (from + to) / 2);
    fx::moveTo(w.ImageMain, to);
    fx::release(w.ImageMain, to, releaseWith,
                releaseWith == Qt::LeftButton ? Qt::MouseButtons{} : Qt::LeftButton);
  }
};

void setSentinel() { QGuiApplication::clipboard()->setText(QStringLiteral("sentinel")); }
bool sentinelThere() { return QGuiApplication::clipboard()->text() == QStringLiteral("sentinel"); }

TEST(ImageViewerPane, ClickedThumbnailIsShownAtFullSize) {
  Pane p;
  fx::writeJpeg(p.dir.file("IMG_0001.JPG"), 1920, 1080, fx::solid(0, 0, 250));
  p.w.ShowPrev();
  TDDImage* t = p.thumb("IMG_0001.JPG");
  ASSERT_NE(t, nullptr);
  p.click(t);
  EXPECT_EQ(p.w.shownFile(), p.dir.file("IMG_0001.JPG"));
  EXPECT_EQ(p.w.ImageMain->size(), QSize(1920, 1080));
  EXPECT_EQ(p.w.ImageMain->picture().size(), QSize(1920, 1080));
  EXPECT_GT(qBlue(p.w.ImageMain->picture().pixel(1000, 500)), 230);
  EXPECT_GT(p.w.dap->horizontalScrollBar()->maximum(), 0);  // the pane scrolls to reach it all
  EXPECT_TRUE(p.errors.empty());
}

TEST(ImageViewerPane, PicturesOfEveryKindBecomePlainBitmaps) {
  Pane p;
  struct Case {
    std::string name;
    std::string bytes;
    QSize size;
    QRgb centre;
  };
  const Case cases[] = {
      {"a.bmp", fx::bmpBytes(30, 20, fx::solid(250, 0, 0)), {30, 20}, qRgb(250, 0, 0)},
      {"a.gif", fx::gifBytes(12, 6, 3), {12, 6}, qRgb(255, 0, 0)},  // the first frame, still
      {"a.ico",
       fx::qtImageBytes(fx::solidImage(16, 16, Qt::green), "ico"),
       {16, 16},
       qRgb(0, 255, 0)},
      {"a.png",
       fx::qtImageBytes(fx::solidImage(50, 40, Qt::blue), "png"),
       {50, 40},
       qRgb(0, 0, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fx::writeBytes(p.dir.file(c.name), c.bytes);
    p.w.MyShowPicture(p.dir.file(c.name));
    EXPECT_EQ(p.w.shownFile(), p.dir.file(c.name));
    EXPECT_EQ(p.w.ImageMain->size(), c.size);
    EXPECT_EQ(p.w.ImageMain->picture().format(), QImage::Format_RGB32);
    EXPECT_EQ(p.w.ImageMain->picture().pixel(c.size.width() / 2, c.size.height() / 2), c.centre);
  }
  EXPECT_TRUE(p.errors.empty());
}

TEST(ImageViewerPane, ChecksBeforeLoading) {
  Pane p;
  fx::writeJpeg(p.dir.file("shown.jpg"), 64, 48, fx::solid(250, 0, 0));
  p.w.MyShowPicture(p.dir.file("shown.jpg"));
  ASSERT_EQ(p.w.shownFile(), p.dir.file("shown.jpg"));

  // Same file again, even with new content: not reloaded.
  fx::writeJpeg(p.dir.file("shown.jpg"), 10, 10, fx::solid(0, 250, 0));
  p.w.MyShowPicture(p.dir.file("shown.jpg"));
  EXPECT_EQ(p.w.ImageMain->size(), QSize(64, 48));

  fx::writeBytes(p.dir.file("notes.txt"), "x");
  fx::writeJpeg(p.dir.file("pic.jpe"), 10, 10, fx::solid(0, 0, 0));
  ::mkdir(p.dir.file("folder.jpg").c_str(), 0755);
  for (const std::string& path :
       {p.dir.file("notes.txt"), p.dir.file("pic.jpe"), p.dir.file("missing.jpg"),
        p.dir.file("folder.jpg"), std::string()}) {
    SCOPED_TRACE(path);
    p.w.MyShowPicture(path);
    EXPECT_EQ(p.w.shownFile(), p.dir.file("shown.jpg"));
    EXPECT_EQ(p.w.ImageMain->size(), QSize(64, 48));
  }
  EXPECT_TRUE(p.errors.empty());

  // Names differ by case only: on this file system that is another file, and it is shown.
  fx::writeJpeg(p.dir.file("SHOWN.JPG"), 30, 30, fx::solid(0, 0, 250));
  p.w.MyShowPicture(p.dir.file("SHOWN.JPG"));
  EXPECT_EQ(p.w.shownFile(), p.dir.file("SHOWN.JPG"));
  EXPECT_EQ(p.w.ImageMain->size(), QSize(30, 30));
}

TEST(ImageViewerPane, DeletedOrDamagedFilesAfterTheScan) {
  Pane p;
  fx::writeJpeg(p.dir.file("gone.jpg"), 200, 100, fx::solid(1, 1, 1));
  fx::writeJpeg(p.dir.file("broken.jpg"), 200, 100, fx::solid(1, 1, 1));
  p.w.ShowPrev();
  p.click(p.thumb("Pattern.PNG"));
  ASSERT_EQ(p.w.shownFile(), p.patternPath);

  ::unlink(p.dir.file("gone.jpg").c_str());
  p.click(p.thumb("gone.jpg"));
  EXPECT_EQ(p.w.shownFile(), p.patternPath);
  EXPECT_TRUE(p.errors.empty());  // a vanished file shows nothing and reports nothing

  fx::writeBytes(p.dir.file("broken.jpg"), "no longer a picture");
  p.click(p.thumb("broken.jpg"));
  ASSERT_EQ(p.errors.size(), 1u);  // the error box, once
  EXPECT_NE(p.errors[0].find("broken.jpg"), std::string::npos) << p.errors[0];
  EXPECT_EQ(p.w.shownFile(), p.patternPath);  // the pane keeps what it showed
  EXPECT_EQ(p.w.ImageMain->size(), QSize(320, 240));
  EXPECT_EQ(p.w.ImageMain->picture(), p.pattern);
}

TEST(ImageViewerPane, RescanKeepsThePaneAndItsRecord) {
  Pane p;
  p.w.ShowPrev();
  p.click(p.thumb("Pattern.PNG"));
  ASSERT_EQ(p.w.shownFile(), p.patternPath);
  fx::writeBytes(p.patternPath, fx::qtImageBytes(fx::solidImage(10, 10, Qt::black), "png"));
  p.w.ShowPrev();
  p.click(p.thumb("Pattern.PNG"));  // the new thumbnail of the same file: not reloaded
  EXPECT_EQ(p.w.ImageMain->picture(), p.pattern);
}

TEST(ImageViewerPane, SelectionCopiesExactlyThosePixels) {
  struct Case {
    QPoint from, to;
    QRect block;
  };
  const Case cases[] = {
      {{30, 40}, {10, 20}, {10, 20, 20, 20}},
      {{10, 20}, {30, 40}, {10, 20, 20, 20}},
      {{300, 10}, {250, 200}, {250, 10, 50, 190}},
      {{0, 0}, {320, 240}, {0, 0, 320, 240}},
      {{1, 1}, {2, 2}, {1, 1, 1, 1}},
  };
  Pane p;
  p.w.MyShowPicture(p.patternPath);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << "," << c.to.y());
    setSentinel();
    p.select(c.from, c.to);
    const QImage copied =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(copied.size(), c.block.size());
    EXPECT_EQ(copied, p.pattern.copy(c.block));      // pixel for pixel, no outline in it
    EXPECT_EQ(p.w.ImageMain->picture(), p.pattern);  // the shown picture is untouched too
    EXPECT_EQ(p.w.statusText(), QStringLiteral("クリップボードに保存しました"));
  }
}

TEST(ImageViewerPane, OutlineIsVisibleWhileSelecting) {
  Pane p;
  p.w.MyShowPicture(p.patternPath);
  fx::press(p.w.ImageMain, {20, 20});
  fx::moveTo(p.w.ImageMain, {120, 90});
  const QImage during = p.w.ImageMain->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int changed = 0;
  for (int x = 20; x < 120; ++x) changed += during.pixel(x, 20) != p.pattern.pixel(x, 20);
  EXPECT_GT(changed, 20);  // the dotted top edge
  fx::release(p.w.ImageMain, {120, 90});
  const QImage after = p.w.ImageMain->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(after, p.pattern);  // erased on release
}

TEST(ImageViewerPane, SelectionsThatCopyNothingOrAnEmptyBitmap) {
  Pane p;
  // Before any picture: a press starts no selection.
  setSentinel();
  p.select({5, 5}, {50, 50});
  EXPECT_TRUE(sentinelThere());
  EXPECT_EQ(p.w.statusText(), QString());

  p.w.MyShowPicture(p.patternPath);
  // A press and release on the same point: nothing copied, status unchanged.
  p.select({40, 40}, {40, 40});
  EXPECT_TRUE(sentinelThere());
  EXPECT_EQ(p.w.statusText(), QString());

  // The right or middle button starts no selection.
  for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
    fx::press(p.w.ImageMain, {10, 10}, b);
    fx::moveTo(p.w.ImageMain, {60, 60}, b);
    fx::release(p.w.ImageMain, {60, 60}, b);
    EXPECT_TRUE(sentinelThere());
  }

  // Only one side of zero length: the copy happens (of no pixels) and the status says so.
  p.select({10, 10}, {90, 10});
  EXPECT_FALSE(sentinelThere());
  EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
  EXPECT_EQ(p.w.statusText(), QStringLiteral("クリップボードに保存しました"));
}

TEST(ImageViewerPane, AnyButtonReleaseEndsASelectionAndCornersAreNotClamped) {
  Pane p;
  p.w.MyShowPicture(p.patternPath);
  setSentinel();
  p.select({300, 220}, {340, 260}, Qt::RightButton);
  const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(copied.size(), QSize(40, 40));
  EXPECT_EQ(copied.pixel(0, 0), p.pattern.pixel(300, 220));
  EXPECT_EQ(copied.pixel(19, 19), p.pattern.pixel(319, 239));
  EXPECT_EQ(qRed(copied.pixel(39, 39)) + qGreen(copied.pixel(39, 39)) + qBlue(copied.pixel(39, 39)),
            0);
  // The selection is over: further moves and releases copy nothing.
  setSentinel();
  fx::moveTo(p.w.ImageMain, {5, 5});
  fx::release(p.w.ImageMain, {5, 5});
  EXPECT_TRUE(sentinelThere());
}

TEST(ImageViewerPane, StatusTextIsClearedByTheTimerStartedAtTheFirstCopy) {
  Pane p;
  p.w.MyShowPicture(p.patternPath);
  p.select({0, 0}, {10, 10});
  ASSERT_TRUE(p.w.Timer_StatusClear->isActive());
  const int firstTimer = p.w.Timer_StatusClear->timerId();
  p.select({0, 0}, {20, 20});  // a second copy does not restart the two seconds
  EXPECT_EQ(p.w.Timer_StatusClear->timerId(), firstTimer);
  EXPECT_EQ(p.w.statusText(), QStringLiteral("クリップボードに保存しました"));

  QEventLoop loop;
  QObject::connect(p.w.Timer_StatusClear, &QTimer::timeout, &loop,
                   [&] { QTimer::singleShot(0, &loop, &QEventLoop::quit); });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(p.w.statusText(), QString());
  EXPECT_FALSE(p.w.Timer_StatusClear->isActive());
}

}  // namespace
}  // namespace zol
