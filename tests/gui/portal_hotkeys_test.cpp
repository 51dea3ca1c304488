// The GlobalShortcuts portal's hotkeys against a portal of the test's own: the program named
// to the portal before anything else, the shortcuts bound with the settings' keys as
// preferred triggers (only where the new session does not list them already), the keys the
// desktop assigns, the user's Cancel in the desktop's dialog, keys the user changes later in
// the desktop's settings (ShortcutsChanged), and presses (Activated); signals of another
// session are not ours.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "capture/preview_window.h"
#include "platform/hotkeys/hotkeys.h"
#include "platform/hotkeys/hotkeys_portal.h"
#include "platform/hotkeys/portal_shortcuts_qt.h"
#include "tests/gui/portal_test_support.h"
#include "tests/unit/capture_fakes.h"

namespace {

const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// A GlobalShortcuts portal that assigns every shortcut its preferred trigger. As a desktop
// can, it may list the shortcuts of an earlier session in a new one (`remembers`), and the
// user may cancel its dialog (`cancelCode`: the Response then, 1, or 2 as GNOME's dialog
// answers). `registry`: whether it has the host registry.
class ShortcutsPortal final : public QDBusVirtualObject {
 public:
  struct Traits {
    bool remembers = false;
    unsigned cancelCode = 0;
    bool registry = true;
  };
  ShortcutsPortal(QDBusConnection bus, Traits traits)
      : bus_(bus), traits_(traits), cancelCode_(traits.cancelCode) {
    zol::registerPortalShortcutTypes();
  }

  // How the user answers the dialogs from now on (0: adds the shortcuts).
  void answerBinds(unsigned cancelCode) { cancelCode_ = cancelCode; }

  // The session the client made, and the preferred trigger of each shortcut it bound.
  QString session() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return session_;
  }
  std::map<std::string, std::string> preferred() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return preferred_;
  }
  // Every method called, in order ("Interface.Method"), and the app id registered.
  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  QString registeredId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registeredId_;
  }
  // Shortcuts a desktop knows from earlier sessions (listed in new ones where it remembers).
  void know(const std::map<QString, QString>& triggers) {
    std::lock_guard<std::mutex> lock(mutex_);
    known_ = triggers;
  }

  // What the desktop sends when the user changes keys in its settings.
  void announce(const QString& session, const std::map<QString, QString>& triggers) {
    QDBusMessage signal = QDBusMessage::createSignal(zol::kPortalPath, kShortcuts,
                                                     QStringLiteral("ShortcutsChanged"));
    signal << QVariant::fromValue(QDBusObjectPath(session))
           << QVariant::fromValue(shortcuts(triggers));
    bus_.send(signal);
  }

  // What the desktop sends when the user presses a shortcut's keys (GNOME 50: with the
  // press's activation token).
  void activate(const QString& session, const QString& id, const QString& token = {}) {
    QDBusMessage signal =
        QDBusMessage::createSignal(zol::kPortalPath, kShortcuts, QStringLiteral("Activated"));
    QVariantMap options;
    if (!token.isEmpty()) options.insert(QStringLiteral("activation_token"), token);
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong{1} << options;
    bus_.send(signal);
  }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back((m.interface() + QLatin1Char('.') + m.member()).toStdString());
    }
    if (m.interface() == QLatin1String("org.freedesktop.host.portal.Registry")) {
      if (!traits_.registry) {
        bus_.send(m.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no registry")));
        return true;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      registeredId_ = m.arguments().value(0).toString();
      bus_.send(m.createReply());
    } else if (m.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
               m.member() == QLatin1String("Get")) {
      bus_.send(m.createReply(QVariant::fromValue(QDBusVariant(uint{1}))));
    } else if (m.interface() == kShortcuts && m.member() == QLatin1String("CreateSession")) {
      const QString request = zol::test::requestPathOf(m, 0);
      const QString token = zol::test::mapArgument(m.arguments().value(0))
                                .value(QStringLiteral("session_handle_token"))
                                .toString();
      QString session = QString::fromStdString(
          zol::portalRequestPath(m.service().toStdString(), token.toStdString()));
      session.replace(QLatin1String("/request/"), QLatin1String("/session/"));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        session_ = session;
      }
      bus_.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      zol::test::sendResponse(bus_, m.service(), request, 0,
                              {{QStringLiteral("session_handle"), session}});
    } else if (m.interface() == kShortcuts && m.member() == QLatin1String("ListShortcuts")) {
      const QString request = zol::test::requestPathOf(m, 1);
      std::map<QString, QString> listed;
      if (traits_.remembers) {
        std::lock_guard<std::mutex> lock(mutex_);
        listed = known_;
      }
      bus_.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      zol::test::sendResponse(
          bus_, m.service(), request, 0,
          {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts(listed))}});
    } else if (m.interface() == kShortcuts && m.member() == QLatin1String("BindShortcuts")) {
      const QString request = zol::test::requestPathOf(m, 3);
      bus_.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      if (const unsigned cancel = cancelCode_) {
        zol::test::sendResponse(bus_, m.service(), request, cancel, {});
        return true;
      }
      zol::PortalShortcuts asked;
      m.arguments().value(1).value<QDBusArgument>() >> asked;
      std::map<QString, QString> triggers;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const zol::PortalShortcut& s : asked) {
          const QString trigger =
              s.properties.value(QStringLiteral("preferred_trigger")).toString();
          preferred_[s.id.toStdString()] = trigger.toStdString();
          triggers[s.id] = trigger;
        }
        known_ = triggers;
      }
      zol::test::sendResponse(
          bus_, m.service(), request, 0,
          {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts(triggers))}});
    } else {
      bus_.send(m.createReply());  // Session.Close and anything else: done
    }
    return true;
  }

 private:
  static zol::PortalShortcuts shortcuts(const std::map<QString, QString>& triggers) {
    zol::PortalShortcuts list;
    for (const auto& [id, trigger] : triggers)
      list << zol::PortalShortcut{
          id,
          {{QStringLiteral("description"), id}, {QStringLiteral("trigger_description"), trigger}}};
    return list;
  }

  QDBusConnection bus_;
  const Traits traits_;
  std::atomic<unsigned> cancelCode_;
  mutable std::mutex mutex_;
  QString session_;
  std::map<std::string, std::string> preferred_;
  std::vector<std::string> calls_;
  QString registeredId_;
  std::map<QString, QString> known_;
};

constexpr int kDesktopId = 101, kWindowId = 102, kRegionId = 103;
constexpr unsigned kVkSnapshot = 0x2C;

TEST(PortalHotkeys, FollowWhatTheDesktopAssignsChangesAndPresses) {
  std::unique_ptr<ShortcutsPortal> portal;  // goes after the bus has ended the portal's thread
  zol::test::PortalBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  const QDBusConnection portalBus = bus.connect("portal");
  portal = std::make_unique<ShortcutsPortal>(portalBus, ShortcutsPortal::Traits{});
  ASSERT_TRUE(bus.serve(portalBus, portal.get())) << "the portal's name or path is taken";

  std::unique_ptr<zol::Hotkeys> hotkeys = zol::createPortalHotkeysOnBus(bus.address());
  ASSERT_TRUE(hotkeys) << "the test portal was not found";
  EXPECT_EQ(hotkeys->kind(), zol::HotkeyKind::DesktopAssigned);
  int changes = 0;
  std::vector<int> pressed;
  std::vector<std::string> tokens;  // each press's token, as it was being told
  hotkeys->onAssignedChanged = [&changes] { ++changes; };
  hotkeys->onHotKey = [&](int id) {
    pressed.push_back(id);
    tokens.push_back(hotkeys->takeActivationToken());
    EXPECT_EQ(hotkeys->takeActivationToken(), "") << "the token taken twice";
  };
  ASSERT_TRUE(hotkeys->registerHotKey(kDesktopId, 0, kVkSnapshot));
  ASSERT_TRUE(hotkeys->registerHotKey(kWindowId, zol::kModAlt, kVkSnapshot));
  ASSERT_TRUE(hotkeys->registerHotKey(kRegionId, zol::kModShift, kVkSnapshot));

  const auto assigned = [&hotkeys](const char* desktop, const char* window) {
    return hotkeys->assignedKeys(kDesktopId) == desktop &&
           hotkeys->assignedKeys(kWindowId) == window;
  };
  ASSERT_TRUE(zol::test::waitFor(
      [&] {
        return assigned("Print", "ALT+Print") && hotkeys->assignedKeys(kRegionId) == "SHIFT+Print";
      },
      30))
      << "the keys the desktop assigned never arrived: " << hotkeys->assignedKeys(kDesktopId)
      << " / " << hotkeys->assignedKeys(kWindowId) << " / " << hotkeys->assignedKeys(kRegionId);
  EXPECT_EQ(portal->preferred(),
            (std::map<std::string, std::string>{{"capture-desktop", "Print"},
                                                {"capture-window", "ALT+Print"},
                                                {"capture-region", "SHIFT+Print"}}));
  ASSERT_FALSE(portal->calls().empty());
  EXPECT_EQ(portal->calls().front(), "org.freedesktop.host.portal.Registry.Register")
      << "the portal was asked something before it was told who asks";
  EXPECT_EQ(portal->registeredId().toStdString(), "jp.zol.ScreenShot");
  const QString session = portal->session();
  const int changesBefore = changes;

  portal->announce(session, {{QStringLiteral("capture-desktop"), QStringLiteral("CTRL+F12")},
                             {QStringLiteral("capture-window"), QStringLiteral("ALT+F2")}});
  ASSERT_TRUE(zol::test::waitFor([&] { return assigned("CTRL+F12", "ALT+F2"); }, 30))
      << "keys changed in the desktop's settings never arrived (ShortcutsChanged)";
  EXPECT_GT(changes, changesBefore) << "the change was not told";

  // Another session's signals, then a press of ours: once the press is heard, the others
  // (sent before it) have been passed over.
  const QString other = session + QStringLiteral("_other");
  portal->announce(other, {{QStringLiteral("capture-desktop"), QStringLiteral("F1")}});
  portal->activate(other, QStringLiteral("capture-desktop"));
  portal->activate(session, QStringLiteral("capture-window"));
  ASSERT_TRUE(zol::test::waitFor([&] { return !pressed.empty(); }, 30))
      << "a press (Activated) was never heard";
  EXPECT_EQ(pressed, std::vector<int>{kWindowId});
  EXPECT_TRUE(assigned("CTRL+F12", "ALT+F2")) << "another session's shortcuts were taken for ours";
  portal->activate(session, QStringLiteral("capture-region"), QStringLiteral("press-token-7"));
  ASSERT_TRUE(zol::test::waitFor([&] { return pressed.size() == 2; }, 30))
      << "a press of the region's shortcut was never heard";
  EXPECT_EQ(pressed, (std::vector<int>{kWindowId, kRegionId}));
  EXPECT_EQ(tokens, (std::vector<std::string>{"", "press-token-7"}))
      << "the press's activation token (Activated's options) was not handed on";
  EXPECT_EQ(hotkeys->takeActivationToken(), "") << "a token kept after its press";
  hotkeys.reset();
}

// How a new session is bound, by what the desktop does: a desktop that lists the shortcuts
// of an earlier session is not asked again (it would open its dialog once more), one that
// lists nothing or only some of them is asked (two of the three: the region's is bound), the
// user's Cancel is told, and a portal without the host registry is used all the same.
TEST(PortalHotkeys, BindOnlyWhatTheNewSessionDoesNotList) {
  struct Case {
    const char* name;
    ShortcutsPortal::Traits traits;
    int knownBefore;  // how many of our shortcuts (desktop, window, region) it has from earlier
    bool expectBind;  // BindShortcuts asked
    bool expectDeclined;
    const char* expectDesktopKey;  // what assignedKeys(101) ends at
    bool region = false;           // the region's shortcut is wanted too
  };
  const Case cases[] = {
      {"remembers and lists them", {true, 0, true}, 2, false, false, "CTRL+F12"},
      {"remembers nothing yet", {true, 0, true}, 0, true, false, "Print"},
      {"remembers only the desktop's", {true, 0, true}, 1, true, false, "Print"},
      {"never lists, binds each session", {false, 0, true}, 2, true, false, "Print"},
      {"the user cancels the dialog", {false, 1, true}, 0, true, true, ""},
      {"the user cancels GNOME's dialog", {false, 2, true}, 0, true, true, ""},
      {"no host registry", {false, 0, false}, 0, true, false, "Print"},
      {"three wanted, remembers all", {true, 0, true}, 3, false, false, "CTRL+F12", true},
      {"three wanted, remembers the two older", {true, 0, true}, 2, true, false, "Print", true},
      {"three wanted, remembers nothing", {true, 0, true}, 0, true, false, "Print", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ShortcutsPortal> portal;
    zol::test::PortalBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    const QDBusConnection portalBus = bus.connect("portal");
    portal = std::make_unique<ShortcutsPortal>(portalBus, c.traits);
    if (c.knownBefore == 3)
      portal->know({{QStringLiteral("capture-desktop"), QStringLiteral("CTRL+F12")},
                    {QStringLiteral("capture-window"), QStringLiteral("ALT+F12")},
                    {QStringLiteral("capture-region"), QStringLiteral("SHIFT+F12")}});
    else if (c.knownBefore == 2)
      portal->know({{QStringLiteral("capture-desktop"), QStringLiteral("CTRL+F12")},
                    {QStringLiteral("capture-window"), QStringLiteral("ALT+F12")}});
    else if (c.knownBefore == 1)
      portal->know({{QStringLiteral("capture-desktop"), QStringLiteral("CTRL+F12")}});
    ASSERT_TRUE(bus.serve(portalBus, portal.get())) << "the portal's name or path is taken";

    std::unique_ptr<zol::Hotkeys> hotkeys = zol::createPortalHotkeysOnBus(bus.address());
    ASSERT_TRUE(hotkeys) << "the test portal was not found";
    int changes = 0;
    hotkeys->onAssignedChanged = [&changes] { ++changes; };
    ASSERT_TRUE(hotkeys->registerHotKey(kDesktopId, 0, kVkSnapshot));
    ASSERT_TRUE(hotkeys->registerHotKey(kWindowId, zol::kModAlt, kVkSnapshot));
    if (c.region) {
      ASSERT_TRUE(hotkeys->registerHotKey(kRegionId, zol::kModShift, kVkSnapshot));
    }
    ASSERT_TRUE(zol::test::waitFor(
        [&] {
          return c.expectDeclined ? hotkeys->declined()
                                  : hotkeys->assignedKeys(kDesktopId) == c.expectDesktopKey;
        },
        30))
        << "the session never ended where it should: assigned '"
        << hotkeys->assignedKeys(kDesktopId) << "', declined " << hotkeys->declined();
    if (!c.expectDeclined) {
      EXPECT_FALSE(hotkeys->assignedKeys(kWindowId).empty()) << "the window's shortcut was lost";
      if (c.region) {
        EXPECT_FALSE(hotkeys->assignedKeys(kRegionId).empty()) << "the region's shortcut was lost";
      }
    }
    EXPECT_GT(changes, 0) << "the settings window was never told";
    const std::vector<std::string> calls = portal->calls();
    const bool bound =
        std::find(calls.begin(), calls.end(),
                  "org.freedesktop.portal.GlobalShortcuts.BindShortcuts") != calls.end();
    EXPECT_EQ(bound, c.expectBind);
    const auto created = std::find(calls.begin(), calls.end(),
                                   "org.freedesktop.portal.GlobalShortcuts.CreateSession");
    ASSERT_NE(created, calls.end()) << "no session was made";
    EXPECT_NE(
        std::find(created, calls.end(), "org.freedesktop.portal.GlobalShortcuts.ListShortcuts"),
        calls.end())
        << "the new session's shortcuts were never asked for";
    EXPECT_EQ(calls.front(), "org.freedesktop.host.portal.Registry.Register");
    hotkeys.reset();
  }
}

// Cancel in the desktop's dialog, then yes at its next question (the settings window
// registers the keys anew when they change): the decline is over, and the settings window is
// told, so its note no longer says the desktop refused the shortcuts.
TEST(PortalHotkeys, ALaterYesEndsTheDecline) {
  struct Case {
    const char* what;
    unsigned cancelCode;
  };
  const Case cases[] = {{"cancelled", 1}, {"cancelled in GNOME's dialog", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ShortcutsPortal> portal;
    zol::test::PortalBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    const QDBusConnection portalBus = bus.connect("portal");
    portal = std::make_unique<ShortcutsPortal>(portalBus,
                                               ShortcutsPortal::Traits{false, c.cancelCode, true});
    ASSERT_TRUE(bus.serve(portalBus, portal.get())) << "the portal's name or path is taken";

    std::unique_ptr<zol::Hotkeys> hotkeys = zol::createPortalHotkeysOnBus(bus.address());
    ASSERT_TRUE(hotkeys) << "the test portal was not found";
    int changes = 0;
    hotkeys->onAssignedChanged = [&changes] { ++changes; };
    ASSERT_TRUE(hotkeys->registerHotKey(kDesktopId, 0, kVkSnapshot));
    ASSERT_TRUE(hotkeys->registerHotKey(kWindowId, zol::kModAlt, kVkSnapshot));
    ASSERT_TRUE(zol::test::waitFor([&] { return hotkeys->declined(); }, 30))
        << "the cancel was never told";

    portal->answerBinds(0);
    const int changesBefore = changes;
    hotkeys->unregisterHotKey(kDesktopId);
    hotkeys->unregisterHotKey(kWindowId);
    ASSERT_TRUE(hotkeys->registerHotKey(kDesktopId, zol::kModControl, kVkSnapshot));
    ASSERT_TRUE(hotkeys->registerHotKey(kWindowId, zol::kModAlt, kVkSnapshot));
    ASSERT_TRUE(zol::test::waitFor(
        [&] {
          return hotkeys->assignedKeys(kDesktopId) == "CTRL+Print" &&
                 hotkeys->assignedKeys(kWindowId) == "ALT+Print";
        },
        30))
        << "the keys added at the second question never arrived: '"
        << hotkeys->assignedKeys(kDesktopId) << "' / '" << hotkeys->assignedKeys(kWindowId) << "'";
    EXPECT_FALSE(hotkeys->declined()) << "still declined after the desktop added the shortcuts";
    EXPECT_GT(changes, changesBefore) << "the settings window was never told";
    hotkeys.reset();
  }
}

class NoTray : public zol::Tray {
 public:
  zol::TrayResult add(const std::string&) override { return zol::TrayResult::Success; }
  zol::TrayResult modify(const std::string&) override { return zol::TrayResult::Success; }
  void remove() override {}
};

// The settings window's OK offers the keys to the desktop again only when they changed: each
// offer may open the desktop's dialog, which after a Cancel in it (GNOME) would come back at
// every OK. Keys the user changed are offered as ever.
TEST(PortalHotkeys, SettingsOkOffersTheKeysOnlyWhenTheyChanged) {
  char folder[] = "/tmp/zol_portal_ok_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = folder;
  std::filesystem::create_directories(root + "/config");
  std::filesystem::create_directories(root + "/Documents");
  std::unique_ptr<ShortcutsPortal> portal;
  zol::test::PortalBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  const QDBusConnection portalBus = bus.connect("portal");
  // The user cancels GNOME's dialog, every time it is shown.
  portal = std::make_unique<ShortcutsPortal>(portalBus, ShortcutsPortal::Traits{false, 2, true});
  ASSERT_TRUE(bus.serve(portalBus, portal.get())) << "the portal's name or path is taken";
  std::unique_ptr<zol::Hotkeys> hotkeys = zol::createPortalHotkeysOnBus(bus.address());
  ASSERT_TRUE(hotkeys) << "the test portal was not found";

  const auto calls = [&portal](const char* method) {
    const std::vector<std::string> all = portal->calls();
    return std::count(all.begin(), all.end(),
                      std::string("org.freedesktop.portal.GlobalShortcuts.") + method);
  };
  zol::testing_fakes::Log log;
  NoTray tray;
  zol::testing_fakes::FakeScreen screen{log};
  zol::testing_fakes::FakeClipboard clipboard{log};
  {
    zol::TF_Pre preview;
    zol::TF_ZolScreenShotMain win(
        zol::MainServices{*hotkeys, tray, screen, clipboard, root + "/config", root + "/Documents",
                          nullptr, nullptr, nullptr, nullptr},
        preview);
    win.t_initTimer();
    ASSERT_TRUE(zol::test::waitFor([&] { return hotkeys->declined(); }, 30))
        << "the desktop's answer to the keys at the start never arrived";
    ASSERT_EQ(calls("BindShortcuts"), 1);

    // OK with nothing changed asks the desktop nothing. An offer would start from the event
    // loop with its calls on the bus before those of the next OK's offer, which changes a key:
    // after the start, the desktop hears that one offer alone.
    const std::size_t before = portal->calls().size();
    win.MN_SetClick();
    win.B_Ok->click();
    EXPECT_FALSE(win.isVisible());
    QCoreApplication::processEvents();
    win.MN_SetClick();
    win.RG_all->setItemIndex(1);  // Ctrl + PrintScreen
    win.B_Ok->click();
    ASSERT_TRUE(zol::test::waitFor([&] { return calls("BindShortcuts") == 2; }, 30))
        << "the changed keys were never offered to the desktop";
    ASSERT_TRUE(zol::test::waitFor([&] { return hotkeys->declined(); }, 30))
        << "the desktop's answer to the changed keys never arrived";
    const std::vector<std::string> all = portal->calls();
    EXPECT_EQ(
        std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
        (std::vector<std::string>{"org.freedesktop.portal.Session.Close",
                                  "org.freedesktop.portal.GlobalShortcuts.CreateSession",
                                  "org.freedesktop.portal.GlobalShortcuts.ListShortcuts",
                                  "org.freedesktop.portal.GlobalShortcuts.BindShortcuts",
                                  "org.freedesktop.portal.GlobalShortcuts.ListShortcuts"}))
        << "what the desktop was asked after the start";
    EXPECT_TRUE(win.L_HotkeyNote->isVisibleTo(&win));
  }
  hotkeys.reset();
  std::filesystem::remove_all(root);
}

// The portal ends and another takes its name (as when xdg-desktop-portal restarts): the new
// one is told who asks before anything else, gets a session of its own, and its presses
// reach the program.
TEST(PortalHotkeys, APortalThatRestartsGetsTheIdAndANewSession) {
  std::unique_ptr<ShortcutsPortal> first, second;  // go after the bus has ended their thread
  zol::test::PortalBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  QDBusConnection firstBus = bus.connect("portal");
  first = std::make_unique<ShortcutsPortal>(firstBus, ShortcutsPortal::Traits{});
  ASSERT_TRUE(bus.serve(firstBus, first.get())) << "the portal's name or path is taken";

  std::unique_ptr<zol::Hotkeys> hotkeys = zol::createPortalHotkeysOnBus(bus.address());
  ASSERT_TRUE(hotkeys) << "the test portal was not found";
  std::vector<int> pressed;
  hotkeys->onHotKey = [&pressed](int id) { pressed.push_back(id); };
  ASSERT_TRUE(hotkeys->registerHotKey(kDesktopId, 0, kVkSnapshot));
  ASSERT_TRUE(zol::test::waitFor([&] { return hotkeys->assignedKeys(kDesktopId) == "Print"; }, 30))
      << "the first portal never assigned the key";

  ASSERT_TRUE(firstBus.unregisterService(zol::kPortalService));
  QDBusConnection secondBus = bus.connect("portal-again");
  second = std::make_unique<ShortcutsPortal>(secondBus, ShortcutsPortal::Traits{});
  ASSERT_TRUE(bus.serve(secondBus, second.get())) << "the portal's name or path is taken";
  ASSERT_TRUE(zol::test::waitFor(
      [&] { return !second->session().isEmpty() && hotkeys->assignedKeys(kDesktopId) == "Print"; },
      30))
      << "no new session was made with the new portal: " << second->calls().size() << " calls";
  const std::vector<std::string> calls = second->calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "org.freedesktop.host.portal.Registry.Register")
      << "the new portal was asked something before it was told who asks";
  EXPECT_EQ(second->registeredId().toStdString(), "jp.zol.ScreenShot");

  second->activate(second->session(), QStringLiteral("capture-desktop"));
  ASSERT_TRUE(zol::test::waitFor([&] { return !pressed.empty(); }, 30))
      << "a press of the new portal's session was never heard";
  EXPECT_EQ(pressed, std::vector<int>{kDesktopId});
  hotkeys.reset();
}

}  // namespace
