#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "capture/countdown_window.h"
#include "capture/preview_window.h"
#include "viewer/dd_image_qt.h"
#include "viewer/image_viewer_window.h"
#include "tests/unit/capture_fakes.h"

namespace zol {
namespace {

namespace fs = std::filesystem;
using namespace testing_fakes;

class FakeHotkeys : public Hotkeys {
 public:
  std::vector<std::string> calls;
  bool registerHotKey(int id, unsigned mod, unsigned key) override {
    calls.push_back("reg " + std::to_string(id) + " " + std::to_string(mod) + " " +
                    std::to_string(key));
    return true;
  }
  void unregisterHotKey(int id) override { calls.push_back("unreg " + std::to_string(id)); }
};

class FakeTray : public Tray {
 public:
  std::vector<std::string> calls;
  TrayResult add(const std::string& tip) override {
    calls.push_back("add " + tip);
    return TrayResult::Success;
  }
  TrayResult modify(const std::string& tip) override {
    calls.push_back("modify " + tip);
    return TrayResult::Success;
  }
  void remove() override { calls.push_back("remove"); }
  bool present = true;  // a notification area runs
  bool areaPresent() const override { return present; }
  std::string token;  // the host's activation token of the last click, until taken
  std::string takeActivationToken() override { return std::exchange(token, std::string()); }
};

class FakeRemote : public RemoteControl {
 public:
  int starts = 0, stops = 0;
  bool start() override {
    ++starts;
    return true;
  }
  void stop() override { ++stops; }
};

// A screen that lets a test act in the middle of a job, as the pumped event loop would.
class HookedScreen : public FakeScreen {
 public:
  using FakeScreen::FakeScreen;
  std::function<void()> duringCopy;
  bool copy(const Rect& region, Bitmap24& into, const std::function<void()>& taken) override {
    if (duringCopy) duringCopy();
    return FakeScreen::copy(region, into, taken);
  }
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class MainWindowTest : public ::testing::Test {
 protected:
  std::string root;
  Log log;
  FakeHotkeys hotkeys;
  FakeTray tray;
  HookedScreen screen{log};
  FakeClipboard clipboard{log};
  FakeRemote remote;
  std::vector<std::string> opened, errors;
  // Runs inside the error box, as the events served by its own event loop would.
  std::function<void()> duringErrorBox;
  std::unique_ptr<TF_Pre> preview;
  std::unique_ptr<TF_ZolScreenShotMain> win;
  RegionPicker* regionPicker = nullptr;  // given to the window when set before create()

  void SetUp() override {
    char tmpl[] = "/tmp/zol_main_window_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    fs::create_directories(root + "/config");
    fs::create_directories(root + "/Documents");
  }
  void TearDown() override {
    win.reset();
    preview.reset();
    fs::remove_all(root);
  }
  std::string iniPath() const { return root + "/config/zerid.ini"; }
  void writeIni(const std::string& text) { std::ofstream(iniPath(), std::ios::binary) << text; }
  void create() {
    preview = std::make_unique<TF_Pre>();
    MainServices services{hotkeys,
                          tray,
                          screen,
                          clipboard,
                          root + "/config",
                          root + "/Documents",
                          [this](const std::string& f) { opened.push_back(f); },
                          [this](const std::string& m) {
                            errors.push_back(m);
                            if (duringErrorBox) duringErrorBox();
                          },
                          nullptr,
                          nullptr,
                          &remote};
    services.regionPicker = regionPicker;
    win = std::make_unique<TF_ZolScreenShotMain>(std::move(services), *preview);
  }
  void start() {
    create();
    win->t_initTimer();
  }
};

TEST_F(MainWindowTest, ControlsAtTheirPlacesWithTheirCaptions) {
  create();
  struct Control {
    const char* name;
    QRect rect;
    const char* caption;
  };
  const Control controls[] = {
      {"Bevel1", {8, 8, 457, 349}, nullptr},
      {"Label1", {24, 311, 95, 12}, "ファイルの保存先："},
      {"StatusBar1", {0, 427, 756, 19}, nullptr},
      {"B_Ok", {8, 363, 75, 48}, "OK"},
      {"B_Cancel", {89, 363, 75, 48}, "Cancel"},
      {"RG_all", {24, 30, 217, 115}, "デスクトップ画面全体印刷キー(&A)"},
      {"RG_W", {247, 31, 210, 115}, "アクティブウィンドウ印刷キー(&W)"},
      {"Bevel2", {471, 8, 266, 349}, nullptr},
      {"RG_R", {487, 31, 234, 115}, "範囲指定印刷キー(&G)"},
      {"C_reverse", {24, 152, 225, 17}, "色を反転(&R)"},
      {"C_clip", {24, 175, 225, 17}, "クリップボードに入れない(&C)"},
      {"C_Half", {24, 198, 225, 17}, "半分のサイズで印刷(&H)"},
      {"RG_FileKind", {247, 221, 210, 76}, "ファイルの種類(&K)"},
      {"RG_PintFile", {23, 221, 218, 76}, "印刷かファイル保存か(&K)"},
      {"B_SetupPrinter", {384, 363, 81, 48}, "プリンタ設定"},
      {"B_OpenFolder", {125, 303, 149, 26}, "保存先フォルダを開く"},
      {"B_Preview", {280, 303, 177, 26}, "画像ﾋﾞｭｱｰで保存先を見る"},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    auto* w = win->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), c.rect);
    if (!c.caption) continue;
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
      caption = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w))
      caption = l->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      caption = g->title();
    EXPECT_EQ(caption.toStdString(), c.caption);
  }
  EXPECT_EQ(win->L_SaveFilePath->pos(), QPoint(40, 331));

  const std::pair<RadioGroup*, QStringList> groups[] = {
      {win->RG_all,
       {"PrintScreen", "Ctrl + PrintScreen", "Ctrl + 0 （テンキーではない）",
        "Ctrl + 1 （テンキーではない）", "Ctrl + Tab", "Ctrl + BackSpace"}},
      {win->RG_W,
       {"Alt + PrintScreen", "Alt + Ctrl + PrintScreen", "Alt + Ctrl + 0 （テンキーではない）",
        "Alt + Ctrl + 1 （テンキーではない）", "Alt + Ctrl + Tab", "Alt + Ctrl + BackSpace"}},
      {win->RG_R,
       {"Shift + PrintScreen", "Shift + Ctrl + PrintScreen",
        "Shift + Ctrl + 0 （テンキーではない）", "Shift + Ctrl + 1 （テンキーではない）",
        "Shift + Ctrl + Tab", "Shift + Ctrl + BackSpace"}},
      {win->RG_FileKind, {".jpg", ".bmp", ".pdf"}},
      {win->RG_PintFile, {"印刷する。", "ファイルに保存する。"}},
  };
  for (const auto& [g, items] : groups) {
    SCOPED_TRACE(g->objectName().toStdString());
    ASSERT_EQ(g->count(), items.size());
    for (int i = 0; i < g->count(); ++i) {
      EXPECT_EQ(g->item(i)->text(), items[i]);
      EXPECT_TRUE(g->geometry().contains(g->item(i)->geometry().translated(g->pos())));
    }
    EXPECT_EQ(g->itemIndex(), 0);  // item 0 until the settings are put in
  }
  // The region key's group, added later, is wide enough for its longest item (the items
  // leave 8 px on each side).
  for (int i = 0; i < win->RG_R->count(); ++i)
    EXPECT_LE(win->RG_R->item(i)->sizeHint().width(), win->RG_R->width() - 16)
        << win->RG_R->item(i)->text().toStdString();
}

TEST_F(MainWindowTest, WindowIsFixedHiddenAndHasNoMinMaxButtons) {
  create();
  EXPECT_FALSE(win->isVisible());
  EXPECT_FALSE(preview->isVisible());
  EXPECT_EQ(win->windowTitle().toStdString(), "Zol VariduRozu2.5");
  EXPECT_EQ(win->minimumSize(), QSize(756, 446));
  EXPECT_EQ(win->maximumSize(), QSize(756, 446));
  const Qt::WindowFlags f = win->windowFlags();
  EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
  // The program's own icon, compiled into the program.
  EXPECT_FALSE(QPixmap(QStringLiteral(":/icons/zol48.png")).isNull());
  EXPECT_EQ(win->windowIcon().availableSizes().value(0), QSize(48, 48));
  EXPECT_EQ(win->font().pixelSize(), 12);
  EXPECT_EQ(win->font().families().value(0).toStdString(), "IPAPGothic");
  EXPECT_TRUE(win->t_init->isActive());
  EXPECT_TRUE(win->t_init->isSingleShot());
  EXPECT_EQ(win->t_init->interval(), 2000);
  EXPECT_TRUE(hotkeys.calls.empty());
  EXPECT_TRUE(tray.calls.empty());
}

TEST_F(MainWindowTest, TabOrder) {
  create();
  std::map<QWidget*, std::string> stop;
  for (const char* n : {"B_Ok", "B_Cancel", "C_reverse", "C_clip", "C_Half", "B_SetupPrinter",
                        "B_OpenFolder", "B_Preview"})
    stop[win->findChild<QWidget*>(n)] = n;
  for (RadioGroup* g : {win->RG_all, win->RG_W, win->RG_R, win->RG_FileKind, win->RG_PintFile})
    for (int i = 0; i < g->count(); ++i) stop[g->item(i)] = g->objectName().toStdString();
  std::vector<std::string> order;
  QWidget* w = win->B_Ok;
  for (int guard = 0; guard < 200; ++guard) {
    if (stop.count(w) && (order.empty() || order.back() != stop[w])) order.push_back(stop[w]);
    w = w->nextInFocusChain();
    if (w == win->B_Ok) break;
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"B_Ok", "B_Cancel", "RG_all", "RG_W", "RG_R", "C_reverse",
                                      "C_clip", "C_Half", "RG_FileKind", "RG_PintFile",
                                      "B_SetupPrinter", "B_OpenFolder", "B_Preview"}));
}

TEST_F(MainWindowTest, StartupBringsLoadedSettingsIntoRange) {
  struct Case {
    const char* ini;
    int rgAll, rgW, rgR;
    CaptureSettings expected;
    KeyPair all, w, r;
    std::vector<std::string> registered;
  };
  const Case cases[] = {
      {"",
       0,
       0,
       0,
       {0, 0, false, false, false, 0, 0, 0},
       {0, 0x2C},
       {1, 0x2C},
       {4, 0x2C},
       {"reg 101 0 44", "reg 102 1 44", "reg 103 4 44"}},
      {"[zerid]\nsall=9\nsw=0x3\nsreverse=2\nsclip=yes\nshalf=-1\nprintfile=7\nfilekind=-3\nsr=9\n",
       5,
       3,
       5,
       {5, 3, true, false, true, 1, -1, 5},
       {2, 0x08},
       {3, 0x31},
       {6, 0x08},
       {"reg 101 2 8", "reg 102 3 49", "reg 103 6 8"}},
      {"[zerid]\nsall=-4\nsw=2\nsr=-4\n",
       -1,
       2,
       -1,
       {-1, 2, false, false, false, 0, 0, -1},
       {0, 0},
       {3, 0x30},
       {0, 0},
       {"reg 101 0 0", "reg 102 3 48", "reg 103 0 0"}},
      {"[zerid]\nsr=0x2\n",
       0,
       0,
       2,
       {0, 0, false, false, false, 0, 0, 2},
       {0, 0x2C},
       {1, 0x2C},
       {6, 0x30},
       {"reg 101 0 44", "reg 102 1 44", "reg 103 6 48"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    hotkeys.calls.clear();
    tray.calls.clear();
    if (*c.ini)
      writeIni(c.ini);
    else
      fs::remove(iniPath());
    start();
    EXPECT_FALSE(win->t_init->isActive());
    EXPECT_EQ(win->RG_all->itemIndex(), c.rgAll);
    EXPECT_EQ(win->RG_W->itemIndex(), c.rgW);
    EXPECT_EQ(win->RG_R->itemIndex(), c.rgR);
    EXPECT_EQ(win->settings(), c.expected);
    EXPECT_EQ(win->allKeys(), c.all);
    EXPECT_EQ(win->windowKeys(), c.w);
    EXPECT_EQ(win->regionKeys(), c.r);
    EXPECT_EQ(hotkeys.calls, c.registered);
    EXPECT_EQ(tray.calls, std::vector<std::string>{"add Zol ScreenShot"});
    EXPECT_EQ(win->L_SaveFilePath->text().toStdString(), root + "/Documents/Zol ScreenShot Files/");
    EXPECT_TRUE(fs::is_directory(root + "/Documents/Zol ScreenShot Files"));
    EXPECT_EQ(fs::exists(iniPath()), *c.ini != 0);  // start-up never writes the file
    EXPECT_FALSE(win->isVisible());
    win.reset();
  }
}

TEST_F(MainWindowTest, OkTakesTheControlsSavesInOrderAndRegistersAgain) {
  writeIni("[other]\nx=1\n[zerid]\nfilekind=1\nextra=keep\n");
  start();
  win->MN_SetClick();
  EXPECT_TRUE(win->isVisible());
  win->RG_all->setItemIndex(2);
  win->RG_W->setItemIndex(4);
  win->RG_R->setItemIndex(3);
  win->C_reverse->setChecked(true);
  win->C_Half->setChecked(true);
  win->RG_PintFile->setItemIndex(1);
  win->RG_FileKind->setItemIndex(2);
  hotkeys.calls.clear();
  win->B_Ok->click();
  EXPECT_FALSE(win->isVisible());
  EXPECT_EQ(win->settings(), (CaptureSettings{2, 4, true, false, true, 1, 2, 3}));
  EXPECT_EQ(hotkeys.calls,
            (std::vector<std::string>{"unreg 101", "unreg 102", "unreg 103", "reg 101 2 48",
                                      "reg 102 3 9", "reg 103 6 49"}));
  const std::string ini = readAll(iniPath());
  std::vector<std::string> keys;
  for (const char* k : {"sall=2", "sw=4", "sreverse=1", "sclip=0", "shalf=1", "printfile=1",
                        "filekind=2", "sr=3", "extra=keep", "[other]", "x=1"}) {
    SCOPED_TRACE(k);
    EXPECT_NE(ini.find(k), std::string::npos) << ini;
  }
  EXPECT_LT(ini.find("sall="), ini.find("sw="));
  EXPECT_LT(ini.find("sw="), ini.find("sreverse="));
  EXPECT_LT(ini.find("sreverse="), ini.find("sclip="));
  EXPECT_LT(ini.find("sclip="), ini.find("shalf="));
  EXPECT_LT(ini.find("shalf="), ini.find("printfile="));
  EXPECT_LT(ini.find("printfile="), ini.find("sr="));
}

TEST_F(MainWindowTest, NewIniHoldsTheSevenKeysInOrderThenTheRegionKey) {
  start();
  win->B_OkClick();
  const std::string ini = readAll(iniPath());
  std::string flat;
  for (char ch : ini)
    if (ch != '\r') flat += ch;
  EXPECT_EQ(flat,
            "[zerid]\nsall=0\nsw=0\nsreverse=0\nsclip=0\nshalf=0\nprintfile=0\nfilekind=0\nsr=0\n");
}

TEST_F(MainWindowTest, CancelEscAndCloseBox) {
  start();
  const CaptureSettings before = win->settings();
  struct Case {
    const char* how;
    bool resets;
  };
  for (const Case& c : {Case{"cancel", true}, Case{"esc", true}, Case{"close", false}}) {
    SCOPED_TRACE(c.how);
    win->MN_SetClick();
    win->RG_all->setItemIndex(3);
    win->C_clip->setChecked(true);
    hotkeys.calls.clear();
    if (std::string(c.how) == "cancel") {
      win->B_Cancel->click();
    } else if (std::string(c.how) == "esc") {
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(win->C_clip, &esc);  // from the focused control up to the window
    } else {
      win->close();
    }
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(win->settings(), before);
    EXPECT_TRUE(hotkeys.calls.empty());
    EXPECT_FALSE(fs::exists(iniPath()));
    EXPECT_EQ(win->RG_all->itemIndex(), c.resets ? 0 : 3);
    EXPECT_EQ(win->C_clip->isChecked(), !c.resets);
    EXPECT_FALSE(win->nowexiting());
  }
  // Shown again: the unconfirmed edit is still there.
  win->MN_SetClick();
  EXPECT_EQ(win->RG_all->itemIndex(), 3);
}

// "設定(&S)" brings the window back out of the minimised state some window managers allow.
// (That it comes back where the user left it needs a real window manager: end-to-end test.)
TEST_F(MainWindowTest, SettingsComeBackOutOfTheMinimisedState) {
  start();
  win->MN_SetClick();
  win->showMinimized();
  ASSERT_TRUE(win->isMinimized());
  win->MN_SetClick();
  EXPECT_FALSE(win->isMinimized());
  EXPECT_TRUE(win->isVisible());
}

// The modal viewer blocks the settings window: a close request reaching it from the window
// manager must not hide it, which would take the open viewer away with it.
TEST_F(MainWindowTest, CloseRequestWhileTheViewerIsOpenKeepsBothWindows) {
  start();
  win->MN_SetClick();
  bool settingsStayed = false, viewerStayed = false, viewerSeen = false;
  QTimer::singleShot(300, [&] {
    win->close();
    settingsStayed = win->isVisible();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* viewer = dynamic_cast<TF_ImageViewer*>(w); viewer && viewer->isVisible()) {
        viewerSeen = true;
        viewerStayed = viewer->isVisible();
        viewer->close();
      }
    }
  });
  win->B_PreviewClick();  // returns when the viewer is closed
  EXPECT_TRUE(viewerSeen);
  EXPECT_TRUE(settingsStayed);
  EXPECT_TRUE(viewerStayed);
  EXPECT_TRUE(win->isVisible());
  win->close();  // without a viewer the close box hides again
  EXPECT_FALSE(win->isVisible());
}

// 設定 (the tray menu, a request) while the modal viewer is open: the viewer, which blocks the
// settings window, comes to the front, also out of the minimised state. The settings window is
// not shown to ignore every click; one shown before the viewer opened stays shown.
// A window the tray opens takes the click's activation token (which a Wayland compositor
// wants before it brings a window to the front): the settings window from 設定, the viewer
// from the menu's viewer entry, and the open viewer from 設定 while it is open.
TEST_F(MainWindowTest, TheTrayClicksTokenGoesWithTheWindowItOpens) {
  start();
  tray.token = "tok-settings";
  win->MN_Set->trigger();
  EXPECT_TRUE(win->isVisible());
  EXPECT_EQ(tray.token, "") << "the settings window was brought up without the click's token";
  win->hide();

  tray.token = "tok-viewer";
  std::string left = "(the viewer never opened)";
  std::string leftAfterSettings = "(the viewer never opened)";
  QTimer::singleShot(0, win.get(), [&] {
    left = tray.token;
    tray.token = "tok-settings-again";
    win->MN_Set->trigger();
    leftAfterSettings = tray.token;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* v = qobject_cast<TF_ImageViewer*>(w); v && v->isVisible()) v->close();
  });
  win->MN_Preview->trigger();  // returns once the viewer is closed
  EXPECT_EQ(left, "") << "the viewer was opened without the click's token";
  EXPECT_EQ(leftAfterSettings, "") << "the open viewer was brought up without the click's token";
  EXPECT_FALSE(win->isVisible());
}

TEST_F(MainWindowTest, SettingsWhileTheViewerIsOpenBringTheViewerUp) {
  start();
  for (const bool settingsOpen : {false, true}) {
    SCOPED_TRACE(settingsOpen ? "viewer opened from the settings window"
                              : "viewer opened from the tray menu");
    if (settingsOpen) win->MN_SetClick();
    struct Seen {
      bool viewer = false, viewerShown = false, viewerMinimised = true, settingsShown = false;
    };
    std::vector<Seen> seen;
    QTimer::singleShot(0, win.get(), [&] {
      TF_ImageViewer* viewer = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TF_ImageViewer*>(w); v && v->isVisible()) viewer = v;
      if (!viewer) {
        seen.push_back({});
        return;
      }
      for (const std::function<void()>& settings : std::vector<std::function<void()>>{
               [&] { win->MN_Set->trigger(); },
               [&] { remote.onAction(RemoteAction::ShowSettings); }}) {
        viewer->showMinimized();
        settings();
        QCoreApplication::processEvents();
        seen.push_back({true, viewer->isVisible(), viewer->isMinimized(), win->isVisible()});
      }
      viewer->close();
    });
    win->MN_Preview->trigger();  // returns once the viewer is closed
    ASSERT_EQ(seen.size(), 2u) << "the viewer never opened";
    for (const Seen& s : seen) {
      EXPECT_TRUE(s.viewer);
      EXPECT_TRUE(s.viewerShown);
      EXPECT_FALSE(s.viewerMinimised);
      EXPECT_EQ(s.settingsShown, settingsOpen);
    }
    EXPECT_EQ(win->isVisible(), settingsOpen);
    win->hide();
  }
}

// A second start of the program: where no notification area shows the icon, the settings
// window comes up (the only way to the program there); with an icon nothing is shown.
TEST_F(MainWindowTest, ASecondStartShowsTheSettingsWhereNoTrayShowsTheIcon) {
  start();
  ASSERT_TRUE(remote.onAction);
  for (const bool trayRuns : {true, false}) {
    SCOPED_TRACE(trayRuns ? "a tray runs" : "no tray");
    tray.present = trayRuns;
    remote.onAction(RemoteAction::Activate);
    EXPECT_EQ(win->isVisible(), !trayRuns);
    win->hide();
  }
}

TEST_F(MainWindowTest, SessionEndAgreesAndThenACloseEndsTheWindow) {
  start();
  win->MN_SetClick();
  EXPECT_TRUE(win->WMQueryEndSettion());
  EXPECT_TRUE(win->nowexiting());
  EXPECT_TRUE(win->isVisible());  // agreeing does not hide or show anything
  QCloseEvent close;
  QApplication::sendEvent(win.get(), &close);
  EXPECT_TRUE(close.isAccepted());
}

TEST_F(MainWindowTest, StatusBarShowsTheTwoHints) {
  start();
  auto text = [&] { return win->StatusBar1->currentMessage().toStdString(); };
  EXPECT_EQ(text(), "");
  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  QApplication::sendEvent(win->C_reverse, &enter);
  EXPECT_EQ(text(), "印刷時の色を反転します");
  QApplication::sendEvent(win->C_reverse, &leave);
  EXPECT_EQ(text(), "");
  QApplication::sendEvent(win->C_clip, &enter);
  EXPECT_EQ(text(), "");

  win->TaskTrayEvent({100, 100});
  ASSERT_TRUE(win->PopupMenu1->isVisible());
  win->PopupMenu1->setActiveAction(win->MN_Open);
  EXPECT_EQ(text(), "ファイル保存先フォルダを開く");
  win->PopupMenu1->setActiveAction(win->MN_Set);
  EXPECT_EQ(text(), "");
  win->PopupMenu1->setActiveAction(win->MN_Open);
  win->PopupMenu1->hide();
  EXPECT_EQ(text(), "");
  EXPECT_EQ(longHint("short|long").toStdString(), "long");
}

TEST_F(MainWindowTest, TrayMenuItemsAndActions) {
  start();
  const QList<QAction*> items = win->PopupMenu1->actions();
  std::vector<std::string> captions;
  for (QAction* a : items) captions.push_back(a->text().toStdString());
  // The captures first, then a separator and the first four entries as ever.
  EXPECT_EQ(captions,
            (std::vector<std::string>{
                "デスクトップ画面全体を取り込む", "アクティブウィンドウを取り込む",
                "範囲を指定して取り込む", "前回の範囲で取り込む", "n 秒後に取り込む", "",
                "設定(&S)", "保存先ﾌｫﾙﾀﾞを開く(&O)", "画像ﾋﾞｭｱｰで保存先を見る(&P)", "終了(&X)"}));
  EXPECT_TRUE(items[5]->isSeparator());
  EXPECT_EQ(items[4]->menu(), win->MN_Delayed);
  const std::vector<QAction*> named{
      win->MN_CaptureDesktop,    win->MN_CaptureWindow, win->MN_CaptureRegion,
      win->MN_CaptureLastRegion, win->MN_Set,           win->MN_Open,
      win->MN_Preview,           win->MN_Exit};
  EXPECT_EQ(named, (std::vector<QAction*>{items[0], items[1], items[2], items[3], items[6],
                                          items[7], items[8], items[9]}));
  std::vector<std::string> delayed;
  for (QAction* a : win->MN_Delayed->actions()) delayed.push_back(a->text().toStdString());
  EXPECT_EQ(delayed,
            (std::vector<std::string>{
                "3 秒後にデスクトップ画面全体を取り込む", "5 秒後にデスクトップ画面全体を取り込む",
                "10 秒後にデスクトップ画面全体を取り込む", "",
                "3 秒後にアクティブウィンドウを取り込む", "5 秒後にアクティブウィンドウを取り込む",
                "10 秒後にアクティブウィンドウを取り込む", "", "3 秒後に範囲を指定して取り込む",
                "5 秒後に範囲を指定して取り込む", "10 秒後に範囲を指定して取り込む"}));

  ASSERT_TRUE(tray.onPress);
  tray.onPress({300, 200});
  EXPECT_TRUE(win->PopupMenu1->isVisible());
  win->PopupMenu1->hide();

  win->MN_Set->trigger();
  EXPECT_TRUE(win->isVisible());
  win->MN_Open->trigger();
  win->B_OpenFolder->click();
  EXPECT_EQ(opened, (std::vector<std::string>(2, root + "/Documents/Zol ScreenShot Files/")));

  // A re-created notification area gets the icon again.
  tray.calls.clear();
  tray.onAreaRecreated();
  EXPECT_EQ(tray.calls, std::vector<std::string>{"add Zol ScreenShot"});

  hotkeys.calls.clear();
  tray.calls.clear();
  win->MN_Exit->trigger();
  EXPECT_TRUE(win->nowexiting());
  win->FormDestroy();
  win->FormDestroy();
  EXPECT_EQ(hotkeys.calls, (std::vector<std::string>{"unreg 101", "unreg 102", "unreg 103"}));
  EXPECT_EQ(tray.calls, std::vector<std::string>{"remove"});
}

// A delayed capture: the countdown in its window and the tray's tip, a request meanwhile
// ignored, the capture once the seconds have passed; a cancel writes nothing.
TEST_F(MainWindowTest, DelayedCaptureCountsDownThenCaptures) {
  writeIni("[zerid]\nprintfile=1\nfilekind=1\nsclip=1\n");
  start();
  const std::string folder = root + "/Documents/Zol ScreenShot Files";
  const auto files = [&folder] {
    if (!fs::exists(folder)) return std::ptrdiff_t{0};
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator{});
  };
  CountdownWindow* shown = win->countdownWindow();
  ASSERT_NE(shown, nullptr);

  struct Case {
    const char* name;
    bool cancel;
    std::ptrdiff_t filesAfter;
  };
  for (const Case c : {Case{"cancelled", true, 0}, Case{"to the end", false, 1}}) {
    SCOPED_TRACE(c.name);
    tray.calls.clear();
    win->captureAfter(kHotkeyDesktop, 2);
    EXPECT_TRUE(win->countdownRunning());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->L_Seconds->text().toStdString(), "2 秒後に取り込みます");
    EXPECT_FALSE(shown->L_Note->isVisible());
    // Requests meanwhile are ignored, and the window says so.
    hotkeys.onHotKey(101);
    win->captureAfter(kHotkeyActiveWindow, 5);
    remote.onAction(RemoteAction::CaptureDesktop);
    EXPECT_TRUE(shown->L_Note->isVisible());
    EXPECT_EQ(shown->L_Note->text().toStdString(), "取り込みの待ち中です");
    win->tickCountdown();
    EXPECT_EQ(shown->L_Seconds->text().toStdString(), "1 秒後に取り込みます");
    EXPECT_EQ(files(), 0);
    if (c.cancel) {
      shown->B_Cancel->click();
    } else {
      win->tickCountdown();
    }
    EXPECT_FALSE(win->countdownRunning());
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(files(), c.filesAfter);
    EXPECT_EQ(tray.calls, (std::vector<std::string>{"modify Zol ScreenShot - 2 秒後に取り込みます",
                                                    "modify Zol ScreenShot - 1 秒後に取り込みます",
                                                    "modify Zol ScreenShot"}));
    // A tick after the end does nothing more.
    win->tickCountdown();
    EXPECT_EQ(files(), c.filesAfter);
  }
  EXPECT_TRUE(errors.empty());

  // After the countdown, requests run again; with no delay at once.
  win->captureAfter(kHotkeyDesktop, 0);
  EXPECT_FALSE(win->countdownRunning());
  EXPECT_EQ(files(), 2);
  // A delayed request from another program.
  ASSERT_TRUE(remote.onDelayedAction);
  remote.onDelayedAction(RemoteAction::CaptureActiveWindow, 3);
  EXPECT_TRUE(win->countdownRunning());
  EXPECT_EQ(shown->L_Seconds->text().toStdString(), "3 秒後に取り込みます");
  win->cancelCountdown();
  EXPECT_EQ(files(), 2);
}

// The tray menu's captures run once the menu has gone: at once, or after the countdown.
TEST_F(MainWindowTest, TrayMenuCapturesRunAfterTheMenu) {
  writeIni("[zerid]\nprintfile=1\nfilekind=1\nsclip=1\n");
  start();
  const std::string folder = root + "/Documents/Zol ScreenShot Files";
  const auto files = [&folder] {
    if (!fs::exists(folder)) return std::ptrdiff_t{0};
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator{});
  };
  // Waits for `done` with the event loop running (the menu's wait is on its timer).
  const auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      QEventLoop loop;
      QTimer::singleShot(20, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return done();
  };
  win->MN_CaptureDesktop->trigger();
  ASSERT_TRUE(waitFor([&] { return files() == 1; })) << "the menu's capture never came";
  win->MN_Delayed->actions()[0]->trigger();  // 3 seconds, the desktop
  ASSERT_TRUE(waitFor([&] { return win->countdownRunning(); })) << "no countdown";
  EXPECT_EQ(win->countdownWindow()->L_Seconds->text().toStdString(), "3 秒後に取り込みます");
  win->cancelCountdown();
  EXPECT_EQ(files(), 1);
}

// 前回の範囲で取り込む: the region capture's selection goes into the settings file; the repeat,
// from another program or the tray menu, cuts it again without the overlay; with garbage
// there, the overlay is shown.
TEST_F(MainWindowTest, TheLastRegionIsKeptInTheSettingsFileAndTakenAgain) {
  writeIni("[zerid]\nprintfile=1\nfilekind=1\nsclip=1\n");
  testing_fakes::FakeRegionPicker picker{log};
  regionPicker = &picker;
  start();
  const std::string folder = root + "/Documents/Zol ScreenShot Files";
  const auto sizes = [&folder] {
    std::vector<std::uintmax_t> found;
    for (const auto& f : fs::directory_iterator(folder)) found.push_back(fs::file_size(f));
    for (const auto& f : fs::directory_iterator(folder)) fs::remove(f);
    return found;
  };
  const std::uintmax_t bmp20x20 = 54 + 60 * 20;
  const auto picks = [&picker] { return picker.shownPictures.size(); };

  // Nothing kept yet: the overlay, whose selection is kept.
  picker.answer = Rect{10, 5, 30, 25};
  remote.onAction(RemoteAction::CaptureLastRegion);
  EXPECT_EQ(picks(), 1u);
  EXPECT_EQ(sizes(), std::vector<std::uintmax_t>{bmp20x20});
  EXPECT_EQ(loadLastRegion(iniPath()), (std::optional<Rect>{Rect{10, 5, 30, 25}}));
  CaptureSettings kept;
  ASSERT_TRUE(loadIni(iniPath(), kept));
  EXPECT_EQ(kept.filekind, 1);  // the settings' keys as they were

  // Again: the kept rectangle, no overlay.
  picker.answer = Rect{0, 0, 4, 4};
  remote.onAction(RemoteAction::CaptureLastRegion);
  EXPECT_EQ(picks(), 1u);
  EXPECT_EQ(sizes(), std::vector<std::uintmax_t>{bmp20x20});

  // From the tray menu, once the menu has gone.
  win->MN_CaptureLastRegion->trigger();
  for (int i = 0; i < 500 && fs::is_empty(folder); ++i) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  EXPECT_EQ(picks(), 1u);
  EXPECT_EQ(sizes(), std::vector<std::uintmax_t>{bmp20x20}) << "the menu's capture never came";

  // Garbage kept: the overlay again, and its selection kept anew.
  writeIni(
      "[zerid]\nprintfile=1\nfilekind=1\nsclip=1\nregionleft=10\nregiontop=5\n"
      "regionwidth=x\nregionheight=20\n");
  remote.onAction(RemoteAction::CaptureLastRegion);
  EXPECT_EQ(picks(), 2u);
  EXPECT_EQ(sizes(), std::vector<std::uintmax_t>{54 + 12 * 4});
  EXPECT_EQ(loadLastRegion(iniPath()), (std::optional<Rect>{Rect{0, 0, 4, 4}}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowTest, HotkeyWritesABmpCaptureIntoTheSaveFolder) {
  writeIni("[zerid]\nprintfile=1\nfilekind=1\nsclip=1\n");
  start();
  ASSERT_TRUE(hotkeys.onHotKey);
  hotkeys.onHotKey(101);
  EXPECT_FALSE(win->nowprinting());
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(preview->isVisible());
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(root + "/Documents/Zol ScreenShot Files"))
    files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_EQ(name.size(), 19u);
  EXPECT_EQ(name.substr(8, 1), "-");
  EXPECT_EQ(name.substr(15), ".bmp");
  EXPECT_EQ(fs::file_size(files[0]), 54u + 192 * 48);
  EXPECT_EQ(preview->L_SaveFilePath->text().toStdString(), files[0].string());
  EXPECT_FALSE(clipboard.held);

  // Unconfirmed edits in the open settings window do not steer captures.
  win->MN_SetClick();
  win->RG_FileKind->setItemIndex(0);
  win->C_clip->setChecked(false);
  fs::remove(files[0]);
  hotkeys.onHotKey(101);
  ASSERT_EQ(std::distance(fs::directory_iterator(root + "/Documents/Zol ScreenShot Files"),
                          fs::directory_iterator{}),
            1);
  EXPECT_EQ(fs::directory_iterator(root + "/Documents/Zol ScreenShot Files")->path().extension(),
            ".bmp");
  EXPECT_FALSE(clipboard.held);
  win->B_CancelClick();

  // An unwritable save folder: the error box, and the next press is served.
  fs::remove_all(root + "/Documents/Zol ScreenShot Files");
  hotkeys.onHotKey(102);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_FALSE(preview->isVisible());
  EXPECT_FALSE(win->nowprinting());
}

// Runs `act` with the viewer once one is shown, then closes it; true once that has happened.
// Polled from the event loop, so it also runs inside a modal loop that opened the viewer.
class WithTheViewer {
 public:
  explicit WithTheViewer(std::function<bool(TF_ImageViewer&)> act) : act_(std::move(act)) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (done_ || busy_) return;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TF_ImageViewer*>(w); v && v->isVisible()) {
          busy_ = true;  // `act` may run the event loop
          const bool finished = act_(*v);
          busy_ = false;
          if (finished || waited_.elapsed() > 30000) {
            done_ = true;
            v->close();
          }
          return;
        }
    });
    waited_.start();
    timer_.start();
  }
  // Runs the event loop until the viewer has come and gone.
  bool wait() {
    while (!done_ && waited_.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done_;
  }

 private:
  std::function<bool(TF_ImageViewer&)> act_;
  QTimer timer_;
  QElapsedTimer waited_;
  bool done_ = false, busy_ = false;
};

// The viewer asked for while a capture runs (the tray menu and other programs' requests are
// served in the event loops of the job's waits and of its error box) opens once the job has
// ended. Opened inside the job, its modal loop kept the job from ending until it was closed:
// the error box, though closed, went on dropping every press.
TEST_F(MainWindowTest, TheViewerAskedForDuringACaptureOpensOnceTheJobHasEnded) {
  writeIni("[zerid]\nprintfile=1\nfilekind=1\nsclip=1\n");
  start();
  const std::string folder = root + "/Documents/Zol ScreenShot Files";
  const auto fileCount = [&] {
    return fs::is_directory(folder)
               ? std::distance(fs::directory_iterator(folder), fs::directory_iterator{})
               : -1;
  };
  struct Case {
    const char* when;
    bool errorBox;  // the job fails: asked for while its error box is open
    std::function<void()> ask;
  };
  const Case cases[] = {
      {"the tray menu during the screen copy", false, [&] { win->MN_Preview->trigger(); }},
      {"a request while the error box is open", true,
       [&] { remote.onAction(RemoteAction::ShowViewer); }},
      {"the tray menu while the error box is open", true, [&] { win->MN_Preview->trigger(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    fs::remove_all(folder);
    if (c.errorBox)
      std::ofstream(folder) << "not a folder";  // the file cannot be written
    else
      fs::create_directories(folder);
    bool jobRunning = false, openedDuringTheJob = false;
    long filesBefore = -2, filesAfter = -2;
    WithTheViewer viewer([&](TF_ImageViewer&) {
      openedDuringTheJob = jobRunning;
      // A press made while the viewer is open is served.
      fs::remove_all(folder);
      fs::create_directories(folder);
      filesBefore = fileCount();
      hotkeys.onHotKey(101);
      filesAfter = fileCount();
      return true;
    });
    (c.errorBox ? duringErrorBox : screen.duringCopy) = [&] {
      jobRunning = true;
      c.ask();
      jobRunning = false;
    };
    hotkeys.onHotKey(101);
    duringErrorBox = nullptr;
    screen.duringCopy = nullptr;
    EXPECT_EQ(errors.size(), c.errorBox ? 1u : 0u);
    errors.clear();
    ASSERT_TRUE(viewer.wait()) << "the viewer never opened";
    EXPECT_FALSE(openedDuringTheJob) << "the viewer opened inside the job";
    EXPECT_EQ(filesAfter, filesBefore + 1) << "the press while the viewer was open was dropped";
    EXPECT_FALSE(win->nowprinting());
    EXPECT_TRUE(win->MN_Preview->isEnabled());
  }
}

// The viewer's refresh clicked while a capture runs (its preview shows) scans once the job
// has ended, and takes the new capture in. Run inside the job, the scan held the job, and
// dropped every press, for as long as it ran over the folder, and showed the folder as it was
// before the capture.
TEST_F(MainWindowTest, AViewerScanAskedForDuringACaptureRunsOnceTheJobHasEnded) {
  writeIni("[zerid]\nprintfile=1\nfilekind=1\nsclip=1\n");
  start();
  hotkeys.onHotKey(101);  // one capture in the folder
  bool captured = false, scannedInTheJob = true;
  std::size_t thumbnailsAtTheEnd = 0;
  WithTheViewer viewer([&](TF_ImageViewer& v) {
    if (captured) {
      // The strip once the scan after the capture has ended.
      thumbnailsAtTheEnd = v.searching() == 0 ? v.thumbnails().size() : 0;
      return thumbnailsAtTheEnd == 2;
    }
    if (v.searching() != 0 || v.thumbnails().size() != 1) return false;  // the first scan runs
    captured = true;
    screen.duringCopy = [&] {
      const QPointer<TDDImage> shown = v.thumbnails().front();
      v.B_RePreview->click();
      scannedInTheJob = v.searching() != 0 || !shown;  // a scan empties the strip first
    };
    hotkeys.onHotKey(101);
    screen.duringCopy = nullptr;
    return false;
  });
  win->MN_Preview->trigger();  // returns once the viewer is closed
  ASSERT_TRUE(viewer.wait()) << "the viewer never opened";
  ASSERT_TRUE(captured) << "the viewer's first scan never ended";
  EXPECT_FALSE(scannedInTheJob) << "the refresh scanned the folder inside the job";
  EXPECT_EQ(thumbnailsAtTheEnd, 2u) << "the refresh never scanned the new capture in";
}

// The clipboard's copy goes to its compact form once the program idles after captures: not
// during a run of captures, once after the last.
TEST_F(MainWindowTest, TheIdleStepAfterCapturesCompactsTheClipboardOnce) {
  writeIni("[zerid]\nprintfile=1\nfilekind=1\nsclip=0\n");
  start();
  const auto compactions = [this] {
    return std::count(log.begin(), log.end(), "clipboard compact");
  };
  hotkeys.onHotKey(101);
  hotkeys.onHotKey(101);
  EXPECT_EQ(compactions(), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (compactions() == 0 && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  EXPECT_EQ(compactions(), 1);
  EXPECT_EQ(log.back(), "clipboard compact");
}

TEST_F(MainWindowTest, RequestsFromOtherProgramsActAsTheKeysAndTheTrayMenu) {
  writeIni("[zerid]\nprintfile=1\nfilekind=1\nsclip=1\n");
  create();
  // Offered with the hotkeys by the start-up sequence, once the settings are loaded.
  EXPECT_EQ(remote.starts, 0);
  win->t_initTimer();
  EXPECT_EQ(remote.starts, 1);
  ASSERT_TRUE(remote.onAction);
  const std::string folder = root + "/Documents/Zol ScreenShot Files";
  auto fileCount = [&] {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator{});
  };

  // A capture asked for while a job runs is dropped, as a key press is.
  screen.active = Rect{10, 5, 30, 25};
  screen.duringCopy = [this] {
    remote.onAction(RemoteAction::CaptureDesktop);
    remote.onAction(RemoteAction::CaptureActiveWindow);
    hotkeys.onHotKey(101);
  };
  remote.onAction(RemoteAction::CaptureDesktop);
  screen.duringCopy = nullptr;
  ASSERT_EQ(screen.copied.size(), 1u);
  EXPECT_EQ(screen.copied[0], (Rect{0, 0, 64, 48}));
  EXPECT_EQ(fileCount(), 1);
  EXPECT_FALSE(win->nowprinting());

  // The active window's frame, with the settings in force (a BMP, the clipboard left alone).
  fs::remove_all(folder);
  fs::create_directories(folder);
  remote.onAction(RemoteAction::CaptureActiveWindow);
  ASSERT_EQ(screen.copied.size(), 2u);
  EXPECT_EQ(screen.copied[1], (Rect{10, 5, 30, 25}));
  ASSERT_EQ(fileCount(), 1);
  EXPECT_EQ(fs::file_size(fs::directory_iterator(folder)->path()), 54u + 60 * 20);
  EXPECT_FALSE(clipboard.held);

  remote.onAction(RemoteAction::ShowSettings);
  EXPECT_TRUE(win->isVisible());

  // The viewer on the save folder; asked for again while it is open, it comes to the front
  // and no second one opens.
  int viewersSeen = -1;
  std::string viewerFolder;
  QTimer::singleShot(0, win.get(), [&] {
    remote.onAction(RemoteAction::ShowViewer);
    viewersSeen = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* v = qobject_cast<TF_ImageViewer*>(w); v && v->isVisible()) {
        ++viewersSeen;
        viewerFolder = v->ImgPath;
        v->close();
      }
  });
  remote.onAction(RemoteAction::ShowViewer);  // returns once the viewer has closed
  EXPECT_EQ(viewersSeen, 1);
  EXPECT_EQ(viewerFolder, folder + "/");
  EXPECT_TRUE(win->MN_Preview->isEnabled());

  // Quit ends as the menu's Exit does; the interface goes with the hotkeys.
  hotkeys.calls.clear();
  remote.onAction(RemoteAction::Quit);
  EXPECT_TRUE(win->nowexiting());
  win->FormDestroy();
  EXPECT_EQ(remote.stops, 1);
  EXPECT_EQ(hotkeys.calls, (std::vector<std::string>{"unreg 101", "unreg 102", "unreg 103"}));
}

}  // namespace
}  // namespace zol
