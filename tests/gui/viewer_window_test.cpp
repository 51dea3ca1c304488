#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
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

// A viewer whose first scan is started by the test, with errors recorded instead of boxed.
struct Viewer {
  TF_ImageViewer w;
  std::vector<std::string> errors;
  explicit Viewer(const std::string& folder) {
    w.Timer_OnCreate->stop();
    w.ImgPath = folder;
    w.errorReport = [this](const std::string& m) { errors.push_back(m); };
  }
};

std::vector<std::string> names(const TF_ImageViewer& v) {
  std::vector<std::string> out;
  for (auto* t : v.thumbnails()) out.push_back(t->FileName().substr(t->FileName().rfind('/') + 1));
  return out;
}

// Calls `action` once when the strip has received its n-th thumbnail, from inside the scan.
class OnThumbnail : public QObject {
 public:
  OnThumbnail(QWidget* strip, int n, std::function<void()> action)
      : n_(n), action_(std::move(action)) {
    strip->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::ChildAdded && ++seen_ == n_) QTimer::singleShot(0, this, action_);
    return false;
  }

 private:
  int n_, seen_ = 0;
  std::function<void()> action_;
};

TEST(ImageViewerWindow, LayoutAndCaptions) {
  TF_ImageViewer v;
  v.Timer_OnCreate->stop();
  v.show();
  QApplication::processEvents();
  EXPECT_EQ(v.windowTitle(), QStringLiteral("Zol VariduRozu2  ImageViewer"));
  EXPECT_EQ(v.size(), QSize(784, 627));
  EXPECT_FALSE(v.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(v.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(v.B_RePreview->text(), QStringLiteral("プレビューの更新"));
  EXPECT_EQ(v.B_RePreview->geometry(), QRect(0, 0, 153, 33));
  EXPECT_EQ(v.Label1->text(),
            QStringLiteral("プレビュー画像をクリックすると右ペインに表示されます"));
  EXPECT_EQ(v.Label1->pos(), QPoint(7, 38));
  EXPECT_EQ(v.Label2->text(),
            QStringLiteral(
                "表示画像をドラッグして範囲を選択すると、選択範囲がクリップボードに保存されます"));
  EXPECT_EQ(v.Label2->pos(), QPoint(319, 38));
  EXPECT_EQ(v.TPanel1->geometry(), QRect(0, 0, 784, 57));
  EXPECT_EQ(v.StatusBar1->geometry(), QRect(0, 627 - 19, 784, 19));
  EXPECT_EQ(v.Panel2->geometry(), QRect(0, 57, 784, 627 - 57 - 19));
  EXPECT_EQ(v.SB_Imgs->geometry(), QRect(0, 0, 270, 551));
  EXPECT_EQ(v.dap->geometry(), QRect(270, 0, 514, 551));
  EXPECT_EQ(v.ImageMain->size(), QSize(105, 105));
  EXPECT_EQ(v.ImageMain->pos(), QPoint(0, 0));
  EXPECT_EQ(v.Timer_OnCreate->interval(), 100);
  EXPECT_EQ(v.Timer_StatusClear->interval(), 2000);
  EXPECT_FALSE(v.Timer_StatusClear->isActive());
  EXPECT_EQ(v.searching(), 0);
  EXPECT_EQ(v.ImgCounter(), 0);
  EXPECT_EQ(v.font().pixelSize(), 11);
}

// The folder of the strip tests: good pictures of every kind, damaged ones and non-pictures.
struct MixedFolder {
  TempDir dir;
  // In name order: letters compared as one case, other bytes by value.
  const std::vector<std::string> good = {
      "20240101-120000.jpg", "anim.gif", "b 400x300.bmp", "icon.ico",
      "IMG_0001.JPG",        "p300.PNG", "small.jpg"};
  MixedFolder() {
    fx::writeJpeg(dir.file("20240101-120000.jpg"), 1920, 1080, fx::solid(200, 10, 10));
    fx::writeBytes(dir.file("IMG_0001.JPG"), fx::jpegBytes(1080, 1920, fx::solid(10, 200, 10)));
    fx::writeBytes(dir.file("b 400x300.bmp"), fx::bmpBytes(400, 300, fx::solid(10, 10, 200)));
    fx::writeBytes(dir.file("anim.gif"), fx::gifBytes(20, 10, 3));
    fx::writeBytes(dir.file("p300.PNG"),
                   fx::qtImageBytes(fx::solidImage(300, 300, Qt::yellow), "png"));
    fx::writeBytes(dir.file("icon.ico"), fx::qtImageBytes(fx::solidImage(32, 32, Qt::cyan), "ico"));
    fx::writeBytes(dir.file("small.jpg"), fx::jpegBytes(80, 60, fx::solid(90, 90, 90)));
    const std::string jpeg = fx::jpegBytes(640, 480, fx::solid(1, 2, 3));
    const std::string png = fx::qtImageBytes(fx::solidImage(200, 100, Qt::red), "png");
    const std::string gif = fx::gifBytes(8, 8, 2);
    const std::string bmp = fx::bmpBytes(64, 64, fx::solid(5, 5, 5));
    for (const char* n : {"empty.jpg", "empty.bmp", "empty.gif", "empty.png", "empty.ico"})
      fx::writeBytes(dir.file(n), "");
    fx::writeBytes(dir.file("half.jpg"), jpeg.substr(0, jpeg.size() / 2));
    fx::writeBytes(dir.file("half.png"), png.substr(0, png.size() / 2));
    fx::writeBytes(dir.file("half.gif"), gif.substr(0, 20));
    fx::writeBytes(dir.file("half.bmp"), bmp.substr(0, 60));
    fx::writeBytes(dir.file("text.jpg"), "hello, I am not a picture\n");
    fx::writeBytes(dir.file("text.gif"), "GIF? no\n");
    fx::writeBytes(dir.file("huge.bmp"), fx::bmpClaimingSize(60000, 60000));
    fx::writeBytes(dir.file("huge.jpg"), fx::jpegClaimingSize(60000, 60000));
    fx::writeBytes(dir.file("huge.png"), fx::pngClaimingSize(60000, 60000));
    fx::writeBytes(dir.file("huge.gif"), fx::gifClaimingSize(60000, 60000));
    fx::writeBytes(dir.file("png-named.jpg"), png);  // the decoder follows the extension
    fx::writeBytes(dir.file("capture.pdf"), "%PDF-1.3\n");
    fx::writeBytes(dir.file(".hidden.jpg"), jpeg);
    ::mkdir(dir.file("folder.jpg").c_str(), 0755);
  }
};

TEST(ImageViewerWindow, StripHoldsTheGoodPicturesInNameOrderWithoutGaps) {
  MixedFolder folder;
  Viewer v(folder.dir.path());
  v.w.ShowPrev();
  EXPECT_EQ(names(v.w), folder.good);
  EXPECT_TRUE(v.errors.empty());  // damaged files make no message
  EXPECT_EQ(v.w.searching(), 0);
  EXPECT_EQ(v.w.ImgCounter(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  struct Expect {
    QSize held, drawn;
  };
  const std::map<std::string, Expect> expected = {
      {"20240101-120000.jpg", {{100, 56}, {100, 56}}},
      {"IMG_0001.JPG", {{56, 100}, {56, 100}}},
      {"b 400x300.bmp", {{100, 75}, {100, 75}}},
      {"anim.gif", {{20, 10}, {100, 50}}},
      {"p300.PNG", {{100, 100}, {100, 100}}},
      {"icon.ico", {{32, 32}, {100, 100}}},
      {"small.jpg", {{80, 60}, {100, 75}}},
  };
  const auto thumbs = v.w.thumbnails();
  for (std::size_t k = 0; k < thumbs.size(); ++k) {
    TDDImage* t = thumbs[k];
    const std::string name = names(v.w)[k];
    SCOPED_TRACE(name);
    const QPoint cell(10 + 120 * static_cast<int>(k % 2), 10 + 120 * static_cast<int>(k / 2));
    EXPECT_EQ(t->geometry(), QRect(cell, QSize(100, 100)));
    EXPECT_EQ(t->FileName(), folder.dir.file(name));  // the real spelling, not lower-cased
    EXPECT_EQ(t->hint(), folder.dir.file(name));
    EXPECT_EQ(t->toolTip(), QString::fromStdString(folder.dir.file(name)));
    EXPECT_FALSE(t->isHidden());
    EXPECT_EQ(t->pictureSize(), expected.at(name).held);
    EXPECT_EQ(t->drawnSize(), expected.at(name).drawn);
    EXPECT_EQ(t->isAnimated(), name == "anim.gif");
  }
}

TEST(ImageViewerWindow, ThumbnailIsDrawnAtTheCellsTopLeft) {
  TempDir dir;
  fx::writeJpeg(dir.file("wide.jpg"), 1920, 1080, fx::solid(250, 0, 0));
  Viewer v(dir.path());
  v.w.ShowPrev();
  ASSERT_EQ(v.w.thumbnails().size(), 1u);
  TDDImage* t = v.w.thumbnails()[0];
  const QImage shot = t->grab().toImage();
  EXPECT_LT(qGreen(shot.pixel(50, 20)), 40);  // inside the 100 x 56 picture
  EXPECT_LT(qGreen(shot.pixel(99, 55)), 40);
  EXPECT_GT(qGreen(shot.pixel(50, 80)), 150);  // below it: the strip's background
}

TEST(ImageViewerWindow, GifThumbnailsAnimate) {
  TempDir dir;
  fx::writeBytes(dir.file("anim.gif"), fx::gifBytes(10, 10, 3));
  Viewer v(dir.path());
  v.w.ShowPrev();
  ASSERT_EQ(v.w.thumbnails().size(), 1u);
  TDDImage* t = v.w.thumbnails()[0];
  std::set<QRgb> colours;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    colours.insert(t->currentImage().pixel(5, 5));
    if (colours.size() >= 2) loop.quit();
  });
  poll.start(20);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // ends at the second colour
  loop.exec();
  EXPECT_GE(colours.size(), 2u);
}

TEST(ImageViewerWindow, ReplayStopsARunningScanAndRescansWhenIdle) {
  TempDir dir;
  for (int i = 0; i < 12; ++i)
    fx::writeJpeg(dir.file("p" + std::to_string(i) + ".jpg"), 300, 200, fx::solid(9, 9, 9));
  Viewer v(dir.path());
  std::vector<int> statesAfterPress;
  OnThumbnail hook(v.w.SB_Imgs->widget(), 3, [&] {
    v.w.B_RePreview->click();
    statesAfterPress.push_back(v.w.searching());
    v.w.B_RePreview->click();  // twice during one scan
    statesAfterPress.push_back(v.w.searching());
  });
  v.w.ShowPrev();
  EXPECT_EQ(statesAfterPress, (std::vector<int>{2, 2}));
  const std::size_t stoppedAt = v.w.thumbnails().size();
  EXPECT_GE(stoppedAt, 3u);
  EXPECT_LT(stoppedAt, 12u);
  EXPECT_EQ(v.w.searching(), 0);
  EXPECT_EQ(v.w.ImgCounter(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  v.w.B_RePreview->click();  // idle now: a full scan from an empty strip
  EXPECT_EQ(v.w.thumbnails().size(), 12u);
  EXPECT_EQ(v.w.thumbnails()[0]->geometry().topLeft(), QPoint(10, 10));
}

TEST(ImageViewerWindow, ScrollingDuringTheScanDoesNotShiftLaterThumbnails) {
  TempDir dir;
  for (int i = 0; i < 30; ++i)
    fx::writeJpeg(dir.file("p" + std::to_string(i) + ".jpg"), 160, 90, fx::solid(9, 9, 9));
  Viewer v(dir.path());
  v.w.show();
  int scrolledTo = 0;
  OnThumbnail hook(v.w.SB_Imgs->widget(), 12, [&] {
    QScrollBar* bar = v.w.SB_Imgs->verticalScrollBar();
    bar->setValue(bar->maximum());
    scrolledTo = bar->value();
  });
  v.w.ShowPrev();
  EXPECT_GT(scrolledTo, 0);
  const auto thumbs = v.w.thumbnails();
  ASSERT_EQ(thumbs.size(), 30u);
  for (std::size_t k = 0; k < thumbs.size(); ++k)
    EXPECT_EQ(thumbs[k]->geometry().topLeft(),
              QPoint(10 + 120 * static_cast<int>(k % 2), 10 + 120 * static_cast<int>(k / 2)))
        << k;
  // The strip is tall enough to scroll to the last row.
  EXPECT_GE(v.w.SB_Imgs->widget()->height(), 10 + 120 * 14 + 100);
}

TEST(ImageViewerWindow, MissingFolderLeavesAnEmptyStrip) {
  TempDir dir;
  fx::writeJpeg(dir.file("a.jpg"), 300, 200, fx::solid(9, 9, 9));
  Viewer v(dir.path());
  v.w.ShowPrev();
  ASSERT_EQ(v.w.thumbnails().size(), 1u);
  for (const std::string& path : {std::string(), dir.file("missing")}) {
    v.w.ImgPath = path;
    v.w.ShowPrev();
    EXPECT_TRUE(v.w.thumbnails().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_TRUE(v.errors.empty());
}

TEST(ImageViewerWindow, OpenedModallyScansFromItsStartTimerAndClosingStopsTheScan) {
  TempDir dir;
  for (int i = 0; i < 40; ++i)
    fx::writeJpeg(dir.file("p" + std::to_string(i) + ".jpg"), 640, 360, fx::solid(9, 9, 9));
  auto* v = new TF_ImageViewer;
  v->ImgPath = dir.path() + "/";
  v->errorReport = [](const std::string&) { ADD_FAILURE() << "no message expected"; };
  int stateAtClose = -1;
  OnThumbnail hook(v->SB_Imgs->widget(), 5, [&] {
    stateAtClose = v->searching();
    v->close();  // FormClose during the scan
  });
  v->exec();  // returns only after the scan loop has ended
  EXPECT_EQ(stateAtClose, 1);
  EXPECT_EQ(v->searching(), 0);
  EXPECT_LT(v->thumbnails().size(), 40u);
  EXPECT_GE(v->thumbnails().size(), 5u);
  delete v;
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ImageViewerWindow, DestroyedDuringTheScanLeavesNothingBehind) {
  TempDir dir;
  for (int i = 0; i < 20; ++i)
    fx::writeJpeg(dir.file("p" + std::to_string(i) + ".jpg"), 320, 200, fx::solid(9, 9, 9));
  QPointer<TF_ImageViewer> v = new TF_ImageViewer;
  v->Timer_OnCreate->stop();
  v->ImgPath = dir.path();
  OnThumbnail hook(v->SB_Imgs->widget(), 4, [&] { delete v.data(); });
  v->ShowPrev();
  EXPECT_TRUE(v.isNull());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ImageViewerWindow, OddFileNamesKeepTheirSpelling) {
  TempDir dir;
  const std::vector<std::string> odd = {"a b.JPG",
                                        "it's \"q\".jpg",
                                        "#1 100%.jpeg",
                                        "line\nbreak.png",
                                        std::string("bytes\xFF\xFE.bmp"),
                                        "\xE5\x86\x99\xE7\x9C\x9F.GIF"};
  for (const auto& n : odd) {
    const std::string ext = n.substr(n.rfind('.'));
    if (ext == ".png")
      fx::writeBytes(dir.file(n), fx::qtImageBytes(fx::solidImage(150, 150, Qt::blue), "png"));
    else if (ext == ".bmp")
      fx::writeBytes(dir.file(n), fx::bmpBytes(150, 150, fx::solid(1, 1, 1)));
    else if (ext == ".GIF")
      fx::writeBytes(dir.file(n), fx::gifBytes(4, 4, 1));
    else
      fx::writeJpeg(dir.file(n), 150, 150, fx::solid(1, 1, 1));
  }
  Viewer v(dir.path());
  v.w.ShowPrev();
  auto got = names(v.w);
  auto want = odd;
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  EXPECT_TRUE(v.errors.empty());
}

// Large pictures keep the decoding threads busy when the scan is stopped, closed or destroyed:
// nothing decoded for the old scan may reach the strip or a destroyed window.
TEST(ImageViewerWindow, StopCloseAndDestroyWithDecodesInFlight) {
  TempDir dir;
  for (int i = 0; i < 24; ++i)
    fx::writeJpeg(dir.file("p" + std::to_string(100 + i) + ".jpg"), 1920, 1080, fx::solid(9, 9, 9));
  enum Action { kStop, kClose, kDestroy };
  for (Action action : {kStop, kClose, kDestroy}) {
    SCOPED_TRACE(action);
    QPointer<TF_ImageViewer> v = new TF_ImageViewer;
    v->ImgPath = dir.path();
    v->errorReport = [](const std::string&) { ADD_FAILURE() << "no message expected"; };
    std::size_t seenAtAction = 0;
    OnThumbnail hook(v->SB_Imgs->widget(), 2, [&] {
      seenAtAction = v->thumbnails().size();
      if (action == kStop)
        v->B_RePreview->click();
      else if (action == kClose)
        v->close();
      else
        delete v.data();
    });
    if (action == kClose) {
      v->exec();
    } else {
      v->Timer_OnCreate->stop();
      v->ShowPrev();
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    if (action == kDestroy) {
      EXPECT_TRUE(v.isNull());
      continue;
    }
    ASSERT_FALSE(v.isNull());
    EXPECT_EQ(v->searching(), 0);
    EXPECT_EQ(v->thumbnails().size(), seenAtAction);  // nothing placed after the stop
    // Events still queued from the old run's decoders change nothing.
    QApplication::processEvents();
    EXPECT_EQ(v->thumbnails().size(), seenAtAction);
    if (action == kStop) {
      v->B_RePreview->click();  // a rescan from the start gets every picture, in order
      ASSERT_EQ(v->thumbnails().size(), 24u);
      EXPECT_EQ(names(*v).front(), "p100.jpg");
      EXPECT_EQ(names(*v).back(), "p123.jpg");
    }
    delete v.data();
  }
}

}  // namespace
}  // namespace zol
