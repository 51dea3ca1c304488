// The settings window's notes on what the desktop decides: the keys where the program cannot
// grab them itself, the hand-over to GNOME's own shortcut settings through the real gsettings
// tool on a private keyfile backend, and the desktop's permission to take pictures.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

#include "app/held_keys_window.h"
#include "app/main_window.h"
#include "capture/preview_window.h"
#include "platform/hotkeys/desktop_settings.h"
#include "tests/unit/capture_fakes.h"

namespace zol {
namespace {

namespace fs = std::filesystem;
using namespace testing_fakes;

class KindHotkeys : public Hotkeys {
 public:
  HotkeyKind hostKind = HotkeyKind::Grabbed;
  std::map<int, std::string> assigned;
  bool refuse = false;
  bool isDeclined = false;
  HotkeyKind kind() const override { return hostKind; }
  bool declined() const override { return isDeclined; }
  int registrations = 0;
  bool registerHotKey(int, unsigned, unsigned) override {
    ++registrations;
    return !refuse && hostKind != HotkeyKind::Unavailable;
  }
  void unregisterHotKey(int) override {}
  std::string assignedKeys(int id) const override {
    const auto it = assigned.find(id);
    return it == assigned.end() ? std::string() : it->second;
  }
};

class NullTray : public Tray {
 public:
  TrayResult add(const std::string&) override { return TrayResult::Success; }
  TrayResult modify(const std::string&) override { return TrayResult::Success; }
  void remove() override {}
};

// The desktop's stored answer, and what its question answers when asked.
class FakePermission : public ScreenPermission {
 public:
  enum class Answer { Allow, Deny, CloseOurWindow };
  std::optional<PictureConsent> stored;
  Answer answer = Answer::Allow;
  int requests = 0;
  std::function<void()> whileAsking;  // run while the question is open
  std::optional<PictureConsent> consent() override { return stored; }
  bool request() override {
    ++requests;
    if (whileAsking) whileAsking();
    switch (answer) {
      case Answer::Allow:
        stored = PictureConsent::Allowed;
        return true;
      case Answer::Deny:
        stored = PictureConsent::Denied;
        throw std::runtime_error("refused: how to allow it");
      case Answer::CloseOurWindow:
        return false;
    }
    return false;
  }
};

class HotkeyNoteTest : public ::testing::Test {
 protected:
  std::string root;
  Log log;
  KindHotkeys hotkeys;
  NullTray tray;
  FakeScreen screen{log};
  FakeClipboard clipboard{log};
  std::vector<std::string> errors, questions;
  bool answer = false;
  std::unique_ptr<SettingsStore> gsettings;
  std::unique_ptr<ShortcutHandOver> handOver;
  std::unique_ptr<TF_Pre> preview;
  std::unique_ptr<TF_ZolScreenShotMain> win;
  ScreenPermission* permission = nullptr;

  void SetUp() override {
    char tmpl[] = "/tmp/zol_hotkey_note_XXXXXX";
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
  void start(ShortcutHandOver* store = nullptr, bool sway = false) {
    preview = std::make_unique<TF_Pre>();
    MainServices services{hotkeys,          tray,
                          screen,           clipboard,
                          root + "/config", root + "/Documents",
                          nullptr,          [this](const std::string& m) { errors.push_back(m); },
                          nullptr,          nullptr};
    services.desktopShortcuts = store;
    services.screenPermission = permission;
    services.printOutput = [this](const Bitmap24&, const std::string&) { log.push_back("print"); };
    services.swayDesktop = sway;
    services.executablePath = "/opt/zol tools/zol-screenshot";
    services.confirm = [this](const std::string& q) {
      questions.push_back(q);
      return answer;
    };
    win = std::make_unique<TF_ZolScreenShotMain>(std::move(services), *preview);
    win->t_initTimer();
  }
  QString note() const {
    return win->L_HotkeyNote->isVisibleTo(win.get()) ? win->L_HotkeyNote->text() : QString();
  }
  bool handOverOffered() const { return win->B_HandOver->isVisibleTo(win.get()); }
  bool freeOffered() const { return win->B_FreeKeys->isVisibleTo(win.get()); }
  QString permissionNote() const {
    return win->L_Permission->isVisibleTo(win.get()) ? win->L_Permission->text() : QString();
  }
  // The button's caption, empty when it is not offered.
  QString permissionButton() const {
    return win->B_Permission->isVisibleTo(win.get()) ? win->B_Permission->text() : QString();
  }
};

TEST_F(HotkeyNoteTest, SaysWhatBecameOfTheKeys) {
  struct Case {
    const char* what;
    HotkeyKind kind;
    bool refuse, sway;
    const char* noteStart;  // empty: no note
  };
  const Case cases[] = {
      {"grabbed", HotkeyKind::Grabbed, false, false, ""},
      {"grab refused", HotkeyKind::Grabbed, true, false,
       "PrintScreen、Alt + PrintScreen、Shift + PrintScreen は他のプログラム"},
      {"desktop assigns", HotkeyKind::DesktopAssigned, false, false,
       "デスクトップが割り当てたキー：\n全体：Print\nウィンドウ：（未割り当て）\n範囲：（未割り当て"
       "）"},
      {"no global keys", HotkeyKind::Unavailable, false, false,
       "このデスクトップはプログラムにキーを登録させません。デスクトップのキーボード設定"},
      {"sway", HotkeyKind::Unavailable, false, true,
       "sway の設定に次の 3 行を加えてください：\nbindsym Print exec '/opt/zol "
       "tools/zol-screenshot' --capture-desktop\n"
       "bindsym Mod1+Print exec '/opt/zol tools/zol-screenshot' --capture-window\n"
       "bindsym Shift+Print exec '/opt/zol tools/zol-screenshot' --capture-region"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hotkeys.hostKind = c.kind;
    hotkeys.refuse = c.refuse;
    hotkeys.assigned = {{101, "Print"}};
    start(nullptr, c.sway);
    if (*c.noteStart)
      EXPECT_TRUE(note().startsWith(QString::fromUtf8(c.noteStart))) << note().toStdString();
    else
      EXPECT_TRUE(note().isEmpty()) << note().toStdString();
    EXPECT_FALSE(handOverOffered());  // no desktop settings to hand over to
    win.reset();
  }
}

TEST_F(HotkeyNoteTest, AssignedKeysFollowTheDesktop) {
  hotkeys.hostKind = HotkeyKind::DesktopAssigned;
  start();
  hotkeys.assigned = {{101, "Ctrl+Print"}, {102, "Meta+W"}, {103, "Shift+Meta+R"}};
  hotkeys.onAssignedChanged();
  EXPECT_EQ(note(),
            QStringLiteral("デスクトップが割り当てたキー：\n全体：Ctrl+Print\nウィンドウ：Meta+"
                           "W\n範囲：Shift+Meta+R"));
  // Cancel in the desktop's dialog, then Add at the next question.
  hotkeys.assigned.clear();
  hotkeys.isDeclined = true;
  hotkeys.onAssignedChanged();
  EXPECT_EQ(
      note(),
      QStringLiteral(
          "デスクトップがショートカットを登録しませんでした（確認でキャンセルされたときなど）。"));
  hotkeys.isDeclined = false;
  hotkeys.assigned = {{101, "Print"}, {102, "Alt+Print"}};
  hotkeys.onAssignedChanged();
  EXPECT_EQ(note(), QStringLiteral("デスクトップが割り当てたキー：\n全体：Print\nウィンドウ：Alt+"
                                   "Print\n範囲：（未割り当て）"));
}

TEST_F(HotkeyNoteTest, ShowsTheDesktopsPermissionAndAsksOnRequest) {
  const QString notAsked = QStringLiteral("画面の取り込みはまだ許可されていません。");
  const QString allowed = QStringLiteral("画面の取り込みはデスクトップに許可されています。");
  const QString denied = QStringLiteral("画面の取り込みはデスクトップに拒否されています。");
  const QString ask = QStringLiteral("許可を求める"),
                askAgain = QStringLiteral("もう一度許可を求める");
  using Answer = FakePermission::Answer;
  struct Case {
    const char* what;
    std::optional<PictureConsent> stored;
    QString note, button;
    Answer answer;  // when the button is there
    QString noteAfter, buttonAfter;
    bool errorBox;
  };
  const Case cases[] = {
      {"the desktop does not say", std::nullopt, "", "", Answer::Allow, "", "", false},
      {"allowed", PictureConsent::Allowed, allowed, "", Answer::Allow, allowed, "", false},
      {"never asked, then allowed", PictureConsent::NotAsked, notAsked, ask, Answer::Allow, allowed,
       "", false},
      {"never asked, our window closed", PictureConsent::NotAsked, notAsked, ask,
       Answer::CloseOurWindow, notAsked, ask, false},
      {"never asked, then denied", PictureConsent::NotAsked, notAsked, ask, Answer::Deny, denied,
       askAgain, true},
      {"denied, then allowed", PictureConsent::Denied, denied, askAgain, Answer::Allow, allowed, "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePermission fake;
    fake.stored = c.stored;
    fake.answer = c.answer;
    permission = &fake;
    errors.clear();
    start();
    win->MN_SetClick();  // the state as the window opens
    EXPECT_EQ(permissionNote(), c.note);
    EXPECT_EQ(permissionButton(), c.button);
    if (!c.button.isEmpty()) {
      win->B_Permission->click();
      EXPECT_EQ(fake.requests, 1);
      EXPECT_EQ(permissionNote(), c.noteAfter);
      EXPECT_EQ(permissionButton(), c.buttonAfter);
      EXPECT_TRUE(win->B_Permission->isEnabled());
    }
    EXPECT_EQ(errors, c.errorBox ? std::vector<std::string>{"refused: how to allow it"}
                                 : std::vector<std::string>{});
    win.reset();
  }
  // No permission to show at all (every desktop but GNOME's).
  permission = nullptr;
  start();
  win->MN_SetClick();
  EXPECT_TRUE(permissionNote().isEmpty());
  EXPECT_TRUE(permissionButton().isEmpty());
}

TEST_F(HotkeyNoteTest, OneQuestionAtATime) {
  FakePermission fake;
  fake.stored = PictureConsent::NotAsked;
  permission = &fake;
  start();
  win->MN_SetClick();
  // A key pressed, and the button pressed again, while the desktop asks: neither starts anything.
  fake.whileAsking = [this] {
    EXPECT_FALSE(win->B_Permission->isEnabled());
    win->WMHotKey(101);
    win->B_Permission->click();
  };
  win->B_Permission->click();
  EXPECT_EQ(fake.requests, 1);
  EXPECT_TRUE(log.empty()) << "a capture ran while the desktop asked";
  // A capture that asked the desktop itself: the open window shows the answer after it.
  fake.whileAsking = nullptr;
  fake.stored = PictureConsent::NotAsked;
  win->MN_SetClick();
  fake.stored = PictureConsent::Allowed;
  win->WMHotKey(101);
  EXPECT_EQ(log.back(), "print") << "the capture never ran";
  EXPECT_EQ(permissionNote(), QStringLiteral("画面の取り込みはデスクトップに許可されています。"));
}

// GSettings on a private keyfile backend, through the same tool the program runs.
class GnomeHandOverTest : public HotkeyNoteTest {
 protected:
  void SetUp() override {
    HotkeyNoteTest::SetUp();
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    setenv("XDG_CONFIG_HOME", (root + "/gsettings").c_str(), 1);
    gsettings = createGSettingsStore();
    if (!gsettings->get("org.gnome.shell.keybindings", "show-screenshot-ui") ||
        !gsettings->get("org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"))
      GTEST_SKIP() << "GNOME's schemas are not installed";
  }
  void TearDown() override {
    unsetenv("GSETTINGS_BACKEND");
    unsetenv("XDG_CONFIG_HOME");
    HotkeyNoteTest::TearDown();
  }
  std::string read(const std::string& schema, const std::string& key) {
    return gsettings->get(schema, key).value_or("?");
  }
};

TEST_F(GnomeHandOverTest, BindsOnceAndFreesTheDesktopsKeysOnlyWhenTheUserAgrees) {
  const std::string entry =
      "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:"
      "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zol-screenshot-window/";
  hotkeys.hostKind = HotkeyKind::Unavailable;
  handOver = createGnomeHandOver(*gsettings);
  start(handOver.get());
  ASSERT_TRUE(handOverOffered());

  answer = false;
  win->B_HandOver->click();
  EXPECT_EQ(
      read("org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"),
      "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zol-screenshot-desktop/"
      "', "
      "'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zol-screenshot-window/']");
  EXPECT_EQ(read(entry, "binding"), "'<Alt>Print'");
  EXPECT_EQ(read(entry, "command"), "\"'/opt/zol tools/zol-screenshot' --capture-window\"");
  ASSERT_EQ(questions.size(), 1u);
  // Declined: the desktop keeps its own screenshot keys, and the note says so.
  EXPECT_EQ(read("org.gnome.shell.keybindings", "show-screenshot-ui"), "['Print']");
  EXPECT_EQ(read("org.gnome.shell.keybindings", "screenshot-window"), "['<Alt>Print']");
  EXPECT_EQ(note().toStdString(),
            "デスクトップのショートカットに登録しました。Print、<Alt>Print "
            "はデスクトップのスクリーンショット機能のままです。");

  // A second click adds nothing; agreed this time, the desktop's bindings on our keys go.
  answer = true;
  win->B_HandOver->click();
  EXPECT_EQ(
      read("org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"),
      "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zol-screenshot-desktop/"
      "', "
      "'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zol-screenshot-window/']");
  EXPECT_EQ(read("org.gnome.shell.keybindings", "show-screenshot-ui"), "@as []");
  EXPECT_EQ(read("org.gnome.shell.keybindings", "screenshot-window"), "@as []");
  EXPECT_EQ(read("org.gnome.shell.keybindings", "screenshot"), "['<Shift>Print']");
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(note().toStdString(), "デスクトップのショートカットに登録しました。");

  // Once freed, nothing is left to ask about.
  win->B_HandOver->click();
  EXPECT_EQ(questions.size(), 2u);
}

TEST_F(GnomeHandOverTest,
       KeysTheDesktopAssignedButItsScreenshotToolHoldsAreFreedOnlyWhenTheUserAgrees) {
  hotkeys.hostKind = HotkeyKind::DesktopAssigned;
  hotkeys.assigned = {{101, "Print"}, {102, "Alt+Print"}};
  handOver = createGnomeHandOver(*gsettings);
  start(handOver.get());
  EXPECT_EQ(note().toStdString(),
            "Print、<Alt>Print "
            "はデスクトップのスクリーンショット機能が先に使うため、押しても取り込みません。");
  EXPECT_FALSE(handOverOffered())
      << "a binding of GNOME's own beside the desktop's shortcut captures twice";
  ASSERT_TRUE(freeOffered());
  const int registered = hotkeys.registrations;

  answer = false;
  win->B_FreeKeys->click();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(read("org.gnome.shell.keybindings", "show-screenshot-ui"), "['Print']");
  EXPECT_EQ(hotkeys.registrations, registered);
  EXPECT_TRUE(freeOffered());
  EXPECT_FALSE(win->keysSettleTimer()->isActive());

  // Agreed: GNOME's own bindings on our keys go (the others stay), no binding of GNOME's own
  // is added, and the keys are asked for again, which the desktop now gives us.
  answer = true;
  win->B_FreeKeys->click();
  EXPECT_EQ(read("org.gnome.shell.keybindings", "show-screenshot-ui"), "@as []");
  EXPECT_EQ(read("org.gnome.shell.keybindings", "screenshot-window"), "@as []");
  EXPECT_EQ(read("org.gnome.shell.keybindings", "screenshot"), "['<Shift>Print']");
  EXPECT_EQ(read("org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"), "@as []");
  EXPECT_EQ(hotkeys.registrations, registered + 3);
  EXPECT_EQ(note(), QStringLiteral("デスクトップが割り当てたキー：\n全体：Print\nウィンドウ：Alt+"
                                   "Print\n範囲：（未割り当て）"));
  EXPECT_FALSE(freeOffered());
  EXPECT_TRUE(errors.empty());
  // The desktop takes the freed keys off its own tool a while later; until then a grab of
  // them is refused, so they are asked for once more.
  ASSERT_TRUE(win->keysSettleTimer()->isActive());
  win->keysSettleTimer()->setInterval(0);
  win->keysSettleTimer()->start();
  for (int i = 0; i < 100 && hotkeys.registrations < registered + 6; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(hotkeys.registrations, registered + 6);
  EXPECT_FALSE(win->keysSettleTimer()->isActive());
}

// GNOME's keys freed after the question, which says how to get them back, come back when the
// program ends, and the next start frees them again without asking.
TEST_F(GnomeHandOverTest, FreedKeysAreLentUntilTheEndAndLentAgainAtTheNextStart) {
  hotkeys.hostKind = HotkeyKind::DesktopAssigned;
  hotkeys.assigned = {{101, "Print"}, {102, "Alt+Print"}};
  handOver = createGnomeHandOver(*gsettings);
  start(handOver.get());

  answer = true;
  win->B_FreeKeys->click();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("gsettings reset org.gnome.shell.keybindings show-screenshot-ui"),
            std::string::npos)
      << questions[0];
  EXPECT_EQ(read("org.gnome.shell.keybindings", "show-screenshot-ui"), "@as []");
  EXPECT_EQ(read("org.gnome.shell.keybindings", "screenshot-window"), "@as []");

  win.reset();  // the program ends
  EXPECT_EQ(read("org.gnome.shell.keybindings", "show-screenshot-ui"), "['Print']");
  EXPECT_EQ(read("org.gnome.shell.keybindings", "screenshot-window"), "['<Alt>Print']");
  EXPECT_EQ(read("org.gnome.settings-daemon.plugins.media-keys", "custom-keybindings"), "@as []");

  start(handOver.get());
  EXPECT_EQ(read("org.gnome.shell.keybindings", "show-screenshot-ui"), "@as []");
  EXPECT_EQ(questions.size(), 1u) << "asked again";
  EXPECT_TRUE(win->keysSettleTimer()->isActive()) << "keys freed again not asked for again";
}

// The first start says in a window of its own that GNOME's tool takes the keys first; its
// button frees them after the same question, and it is not shown again at the next start.
TEST_F(GnomeHandOverTest, TheFirstStartSaysInAWindowThatGnomeHoldsTheKeysOnce) {
  hotkeys.hostKind = HotkeyKind::DesktopAssigned;
  hotkeys.assigned = {{101, "Print"}, {102, "Alt+Print"}};
  handOver = createGnomeHandOver(*gsettings);
  start(handOver.get());
  HeldKeysWindow* window = win->heldKeysWindow();
  ASSERT_NE(window, nullptr) << "no window on the keys GNOME holds";
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->L_Text->text().startsWith(
      QStringLiteral("Print、<Alt>Print はデスクトップのスクリーンショット機能が先に使うため")));

  answer = false;
  window->B_FreeKeys->click();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(read("org.gnome.shell.keybindings", "show-screenshot-ui"), "['Print']");
  EXPECT_TRUE(window->isVisible()) << "closed after a no";
  answer = true;
  window->B_FreeKeys->click();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(read("org.gnome.shell.keybindings", "show-screenshot-ui"), "@as []");
  EXPECT_FALSE(window->isVisible());

  // A new user (no file of ours) who closes the window: at the next start the settings
  // window's note says it, and the window is not shown again.
  win.reset();
  EXPECT_EQ(read("org.gnome.shell.keybindings", "show-screenshot-ui"), "['Print']");
  std::filesystem::remove(root + "/config/lent-keys");
  start(handOver.get());
  window = win->heldKeysWindow();
  ASSERT_NE(window, nullptr) << "no window for a new user";
  window->B_Close->click();
  EXPECT_FALSE(window->isVisible());
  win.reset();
  start(handOver.get());
  EXPECT_EQ(win->heldKeysWindow(), nullptr) << "the window shown again";
  EXPECT_TRUE(freeOffered());
  EXPECT_EQ(questions.size(), 2u);
}

}  // namespace
}  // namespace zol
