// The viewer entries of the settings window and the tray menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "app/main_window.h"
#include "capture/preview_window.h"
#include "tests/gui/viewer_gui_support.h"
#include "tests/unit/capture_fakes.h"
#include "viewer/dd_image_qt.h"
#include "viewer/image_viewer_window.h"

namespace zol {
namespace {

using namespace testing_fakes;

class NoHotkeys : public Hotkeys {
 public:
  bool registerHotKey(int, unsigned, unsigned) override { return true; }
  void unregisterHotKey(int) override {}
};

class NoTray : public Tray {
 public:
  TrayResult add(const std::string&) override { return TrayResult::Success; }
  TrayResult modify(const std::string&) override { return TrayResult::Success; }
  void remove() override {}
};

TF_ImageViewer* openViewer() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = qobject_cast<TF_ImageViewer*>(w); v && v->isVisible()) return v;
  return nullptr;
}

// The settings window over a private settings folder and documents folder, with fake services.
struct SettingsWindowOnTempFolders {
  fx::TempDir root;
  bool madeFolders = ::mkdir(root.file("config").c_str(), 0755) == 0 &&
                     ::mkdir(root.file("Documents").c_str(), 0755) == 0;
  Log log;
  NoHotkeys hotkeys;
  NoTray tray;
  FakeScreen screen{log};
  FakeClipboard clipboard{log};
  TF_Pre preview;
  TF_ZolScreenShotMain win{MainServices{hotkeys, tray, screen, clipboard, root.file("config"),
                                        root.file("Documents"), nullptr, nullptr, nullptr, nullptr},
                           preview};
  std::string saveFolder = root.file("Documents") + "/Zol ScreenShot Files/";
};

struct Seen {
  QPointer<TF_ImageViewer> viewer;
  QObject* parent = nullptr;
  std::string imgPath;
  bool buttonEnabled = true, menuEnabled = true, modal = false;
  std::vector<std::string> thumbs;
};

TEST(ViewerOpening, EachOpeningIsAFreshModalViewerOnTheSaveFolder) {
  SettingsWindowOnTempFolders fixture;
  TF_ZolScreenShotMain& win = fixture.win;
  const std::string& saveFolder = fixture.saveFolder;
  fx::writeJpeg(saveFolder + "20240101-120000.jpg", 640, 360, fx::solid(9, 9, 9));

  // Looks at the open viewer once its scan has ended, then closes it.
  auto inspectAndClose = [&](Seen& seen) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [&seen, poll, &win] {
      TF_ImageViewer* v = openViewer();
      if (!v || v->searching() != 0 || v->thumbnails().empty()) return;
      poll->stop();
      poll->deleteLater();
      seen.viewer = v;
      seen.parent = v->parent();
      seen.imgPath = v->ImgPath;
      seen.modal = v->isModal();
      seen.buttonEnabled = win.B_Preview->isEnabled();
      seen.menuEnabled = win.MN_Preview->isEnabled();
      for (auto* t : v->thumbnails()) seen.thumbs.push_back(t->FileName());
      v->close();
    });
    poll->start(10);
  };

  Seen first;
  inspectAndClose(first);
  win.B_Preview->click();  // returns when the viewer has closed
  EXPECT_EQ(first.parent, &win);
  EXPECT_EQ(first.imgPath, saveFolder);
  EXPECT_TRUE(first.modal);
  EXPECT_FALSE(first.buttonEnabled);
  EXPECT_FALSE(first.menuEnabled);
  EXPECT_EQ(first.thumbs, std::vector<std::string>{saveFolder + "20240101-120000.jpg"});
  EXPECT_TRUE(first.viewer.isNull());  // freed after closing
  EXPECT_TRUE(win.B_Preview->isEnabled());
  EXPECT_TRUE(win.MN_Preview->isEnabled());

  // The tray menu's entry does the same, on a new viewer that loads the folder anew.
  fx::writeJpeg(saveFolder + "20240101-120001.jpg", 640, 360, fx::solid(9, 9, 9));
  Seen second;
  inspectAndClose(second);
  win.MN_Preview->trigger();
  EXPECT_EQ(second.imgPath, saveFolder);
  EXPECT_FALSE(second.buttonEnabled);
  EXPECT_FALSE(second.menuEnabled);
  EXPECT_EQ(second.thumbs.size(), 2u);
  EXPECT_TRUE(second.viewer.isNull());
  EXPECT_TRUE(win.B_Preview->isEnabled());
  EXPECT_TRUE(win.MN_Preview->isEnabled());
}

TEST(ViewerOpening, ThumbnailHintsReachTheSettingsWindowsStatusBar) {
  SettingsWindowOnTempFolders fixture;
  TF_ZolScreenShotMain& win = fixture.win;
  const std::string& saveFolder = fixture.saveFolder;
  // The hint is the whole path, also with a "|" in the name (a hint's short|long separator).
  const std::vector<std::string> files = {saveFolder + "20240101-120000.jpg",
                                          saveFolder + "a|b.jpg"};
  for (const auto& f : files) fx::writeJpeg(f, 320, 200, fx::solid(9, 9, 9));

  struct Hover {
    std::string file, entered, left;
  };
  std::vector<Hover> seen;  // the status bar after entering and after leaving each thumbnail
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [&] {
    TF_ImageViewer* v = openViewer();
    if (!v || v->searching() != 0 || v->thumbnails().size() < files.size()) return;
    poll->stop();
    poll->deleteLater();
    for (TDDImage* t : v->thumbnails()) {
      Hover h{t->FileName(), {}, {}};
      QEvent enter(QEvent::Enter), leave(QEvent::Leave);
      QApplication::sendEvent(t, &enter);
      h.entered = win.StatusBar1->currentMessage().toStdString();
      QApplication::sendEvent(t, &leave);
      h.left = win.StatusBar1->currentMessage().toStdString();
      seen.push_back(h);
    }
    v->close();
  });
  poll->start(10);
  win.B_Preview->click();  // returns when the viewer has closed
  ASSERT_EQ(seen.size(), files.size());
  for (const Hover& h : seen) {
    EXPECT_EQ(h.entered, h.file);
    EXPECT_EQ(h.left, "");
  }
}

}  // namespace
}  // namespace zol
