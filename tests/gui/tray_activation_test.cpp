// The activation token of a StatusNotifierItem host, from the bus to the window a click opens:
// the item on a session bus of the test's own, the host's calls made as a panel makes them;
// and bringing a window to the front with such a token.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/tray/tray.h"
#include "platform/tray/tray_qt.h"
#include "platform/windows/activation_qt.h"
#include "tests/gui/portal_test_support.h"
#include "tests/unit/bus_daemon.h"

namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// A call of the host's, answered by the item on this thread's event loop. The error's name,
// empty when the call succeeded; "no answer" when none came.
std::string callItem(QDBusConnection host, const QString& path, const QString& interface,
                     const QString& method, const QVariantList& args) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()),
      path, interface, method);
  call.setArguments(args);
  QDBusPendingCall pending = host.asyncCall(call);
  if (!zol::test::waitFor([&] { return pending.isFinished(); }, 30)) return "no answer";
  return pending.isError() ? pending.error().name().toStdString() : std::string();
}

}  // namespace

// GNOME's AppIndicator host hands a token over before the click it passes on: before Activate
// on the icon, before a menu entry's "clicked" event. Whoever hears the click takes it
// through the tray, once.
TEST(TrayActivationToken, TheHostsTokenReachesTheClickOnce) {
  zol::test::BusDaemon daemon("unix:tmpdir=/tmp");
  ASSERT_FALSE(daemon.address().empty()) << "no dbus-daemon";
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> oldAddress =
      before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str(), 1);
  struct Restore {
    const std::optional<std::string>& value;
    ~Restore() {
      if (value)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", value->c_str(), 1);
      else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  } restore{oldAddress};
  QDBusConnection host = QDBusConnection::connectToBus(QString::fromStdString(daemon.address()),
                                                       QStringLiteral("zol-tray-host"));
  ASSERT_TRUE(host.isConnected());
  if (!host.interface()->isServiceRegistered(QDBusConnection::sessionBus().baseService()))
    GTEST_SKIP() << "the process opened its session bus before this test, elsewhere";
  ASSERT_TRUE(host.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

  std::unique_ptr<zol::Tray> tray = zol::createSystemTray();
  ASSERT_TRUE(tray->hostShowsMenu()) << "not a session whose host shows the menu";
  QMenu menu;
  QAction* settings = menu.addAction(QStringLiteral("設定(&S)"));
  zol::attachTrayMenu(*tray, &menu);
  std::optional<std::string> heard;
  tray->onActivate = [&] { heard = tray->takeActivationToken(); };
  QObject::connect(settings, &QAction::triggered, [&] { heard = tray->takeActivationToken(); });
  ASSERT_EQ(tray->add("Zol ScreenShot"), zol::TrayResult::Success);

  struct Case {
    const char* click;
    QString path, interface, method;
    QVariantList args;
  };
  const Case kCases[] = {
      {"Activate on the icon",
       QStringLiteral("/StatusNotifierItem"),
       kItemInterface,
       QStringLiteral("Activate"),
       {0, 0}},
      {"the menu entry clicked",
       QStringLiteral("/MenuBar"),
       QStringLiteral("com.canonical.dbusmenu"),
       QStringLiteral("Event"),
       {1, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u}},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.click);
    const std::string token = "tok-" + std::to_string(++n);
    EXPECT_EQ(
        callItem(host, QStringLiteral("/StatusNotifierItem"), kItemInterface,
                 QStringLiteral("ProvideXdgActivationToken"), {QString::fromStdString(token)}),
        "");
    heard.reset();
    EXPECT_EQ(callItem(host, c.path, c.interface, c.method, c.args), "");
    ASSERT_TRUE(zol::test::waitFor([&] { return heard.has_value(); }, 30)) << "no click heard";
    EXPECT_EQ(*heard, token);
    EXPECT_EQ(tray->takeActivationToken(), "") << "the token taken twice";

    // The next click without a token of its own hears none, not an earlier one.
    heard.reset();
    EXPECT_EQ(callItem(host, c.path, c.interface, c.method, c.args), "");
    ASSERT_TRUE(zol::test::waitFor([&] { return heard.has_value(); }, 30)) << "no click heard";
    EXPECT_EQ(*heard, "");
  }
  tray.reset();
  host.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
  QDBusConnection::disconnectFromBus(QStringLiteral("zol-tray-host"));
}

// Away from Wayland the token plays no part: the window is shown, raised and activated as
// without one, and the token is left nowhere for later windows.
TEST(ActivateWithToken, ShowsAndActivatesAndLeavesNoTokenBehind) {
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  for (const std::string token : {"", "tok-1"}) {
    SCOPED_TRACE("token \"" + token + "\"");
    QWidget window;
    window.resize(200, 100);
    zol::activateWithToken(&window, token);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(zol::test::waitFor([&] { return window.isActiveWindow(); }, 30))
        << "the window never became active";
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    // A window shown already is activated again.
    QWidget other;
    other.show();
    ASSERT_TRUE(zol::test::waitFor([&] { return other.isActiveWindow(); }, 30));
    zol::activateWithToken(&window, token);
    EXPECT_TRUE(zol::test::waitFor([&] { return window.isActiveWindow(); }, 30))
        << "the shown window never became active again";
  }
}

// A press's token held for the windows a job brings up: away from Wayland it is set nowhere,
// and nothing is left once the job is over.
TEST(ScopedActivationToken, LeavesNoTokenBehind) {
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  for (const std::string token : {"", "press-1"}) {
    SCOPED_TRACE("token \"" + token + "\"");
    {
      const zol::ScopedActivationToken press(token);
      EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
          << "a token set outside a Wayland session";
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
  }
}
