// The GlobalShortcuts portal's hotkeys against a portal of the test's own: the shortcuts
// bound with the settings' keys as preferred triggers, the keys the desktop assigns, keys the
// user changes later in the desktop's settings (ShortcutsChanged), and presses (Activated);
// signals of another session are not ours.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hotkeys/hotkeys.h"
#include "platform/hotkeys/hotkeys_portal.h"
#include "platform/hotkeys/portal_shortcuts_qt.h"
#include "tests/gui/portal_test_support.h"

namespace {

const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// A GlobalShortcuts portal that assigns every shortcut its preferred trigger.
class ShortcutsPortal final : public QDBusVirtualObject {
 public:
  explicit ShortcutsPortal(QDBusConnection bus) : bus_(bus) {
    zol::registerPortalShortcutTypes();
  }

  // The session the client made, and the preferred trigger of each shortcut it bound.
  QString session() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return session_;
  }
  std::map<std::string, std::string> preferred() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return preferred_;
  }

  // What the desktop sends when the user changes keys in its settings.
  void announce(const QString& session, const std::map<QString, QString>& triggers) {
    QDBusMessage signal = QDBusMessage::createSignal(zol::kPortalPath, kShortcuts, QStringLiteral("ShortcutsChanged"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts(triggers));
    bus_.send(signal);
  }

  // What the desktop sends when the user presses a shortcut's keys.
  void activate(const QString& session, const QString& id) {
    QDBusMessage signal = QDBusMessage::createSignal(zol::kPortalPath, kShortcuts, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong{1} << QVariantMap();
    bus_.send(signal);
  }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
    if (m.interface() == QLatin1String("org.freedesktop.DBus.Properties") && m.member() == QLatin1String("Get")) {
      bus_.send(m.createReply(QVariant::fromValue(QDBusVariant(uint{1}))));
    } else if (m.interface() == kShortcuts && m.member() == QLatin1String("CreateSession")) {
      const QString request = zol::test::requestPathOf(m, 0);
      const QString token =
          zol::test::mapArgument(m.arguments().value(0)).value(QStringLiteral("session_handle_token")).toString();
      QString session = QString::fromStdString(zol::portalRequestPath(m.service().toStdString(), token.toStdString()));
      session.replace(QLatin1String("/request/"), QLatin1String("/session/"));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        session_ = session;
      }
      bus_.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      zol::test::sendResponse(bus_, m.service(), request, 0, {{QStringLiteral("session_handle"), session}});
    } else if (m.interface() == kShortcuts && m.member() == QLatin1String("BindShortcuts")) {
      const QString request = zol::test::requestPathOf(m, 3);
      zol::PortalShortcuts asked;
      m.arguments().value(1).value<QDBusArgument>() >> asked;
      std::map<QString, QString> triggers;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const zol::PortalShortcut& s : asked) {
          const QString trigger = s.properties.value(QStringLiteral("preferred_trigger")).toString();
          preferred_[s.id.toStdString()] = trigger.toStdString();
          triggers[s.id] = trigger;
        }
      }
      bus_.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      zol::test::sendResponse(bus_, m.service(), request, 0,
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
      list << zol::PortalShortcut{id, {{QStringLiteral("description"), id}, {QStringLiteral("trigger_description"), trigger}}};
    return list;
  }

  QDBusConnection bus_;
  mutable std::mutex mutex_;
  QString session_;
  std::map<std::string, std::string> preferred_;
};

constexpr int kDesktopId = 101, kWindowId = 102;
constexpr unsigned kVkSnapshot = 0x2C;

TEST(PortalHotkeys, FollowWhatTheDesktopAssignsChangesAndPresses) {
  std::unique_ptr<ShortcutsPortal> portal;  // goes after the bus has ended the portal's thread
  zol::test::PortalBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  const QDBusConnection portalBus = bus.connect("portal");
  portal = std::make_unique<ShortcutsPortal>(portalBus);
  ASSERT_TRUE(bus.serve(portalBus, portal.get())) << "the portal's name or path is taken";

  std::unique_ptr<zol::Hotkeys> hotkeys = zol::createPortalHotkeysOnBus(bus.address());
  ASSERT_TRUE(hotkeys) << "the test portal was not found";
  EXPECT_EQ(hotkeys->kind(), zol::HotkeyKind::DesktopAssigned);
  int changes = 0;
  std::vector<int> pressed;
  hotkeys->onAssignedChanged = [&changes] { ++changes; };
  hotkeys->onHotKey = [&pressed](int id) { pressed.push_back(id); };
  ASSERT_TRUE(hotkeys->registerHotKey(kDesktopId, 0, kVkSnapshot));
  ASSERT_TRUE(hotkeys->registerHotKey(kWindowId, zol::kModAlt, kVkSnapshot));

  const auto assigned = [&hotkeys](const char* desktop, const char* window) {
    return hotkeys->assignedKeys(kDesktopId) == desktop && hotkeys->assignedKeys(kWindowId) == window;
  };
  ASSERT_TRUE(zol::test::waitFor([&] { return assigned("Print", "ALT+Print"); }, 30))
      << "the keys the desktop assigned never arrived: " << hotkeys->assignedKeys(kDesktopId) << " / "
      << hotkeys->assignedKeys(kWindowId);
  EXPECT_EQ(portal->preferred(),
            (std::map<std::string, std::string>{{"capture-desktop", "Print"}, {"capture-window", "ALT+Print"}}));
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
  ASSERT_TRUE(zol::test::waitFor([&] { return !pressed.empty(); }, 30)) << "a press (Activated) was never heard";
  EXPECT_EQ(pressed, std::vector<int>{kWindowId});
  EXPECT_TRUE(assigned("CTRL+F12", "ALT+F2")) << "another session's shortcuts were taken for ours";
  hotkeys.reset();
}

}  // namespace
