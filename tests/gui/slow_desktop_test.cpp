// The settings window and the tray menu while the desktop is slow: the permission store keeps
// its answer to the settings window's lookup until the test lets it go (a real one may take
// seconds). Meanwhile a click on the window, the tray's menu and a second permission question
// are all handled, and the answer shown in the end is the store's newest one, not the one
// the slow lookup brought.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

#include "app/main_window.h"
#include "capture/preview_window.h"
#include "platform/screen/screen_portal_qt.h"
#include "tests/gui/portal_test_support.h"
#include "tests/unit/capture_fakes.h"

namespace zol {
namespace {

namespace fs = std::filesystem;
using namespace testing_fakes;
using Table = QMap<QString, QStringList>;

const QString kStore = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");

// The portal (its registry and Screenshot) and the permission store of one desktop, on a
// connection and thread of their own. The store's first lookup after hold() is kept until
// release(), and then answered with what the store held when it was asked. A Screenshot
// stores the user's yes and answers with the picture at `picture`.
class SlowDesktop final : public QDBusVirtualObject {
 public:
  SlowDesktop(const QString& bus, QString picture) : bus_(bus), picture_(std::move(picture)) {
    qDBusRegisterMetaType<Table>();
  }

  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdNext_ = true;
  }
  bool holding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.has_value();
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_) QDBusConnection(bus_).send(lookupReply(*held_, heldTable_));
    held_.reset();
  }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
    const QDBusConnection bus(bus_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (m.interface() == kStore && m.member() == QLatin1String("Lookup")) {
      if (holdNext_) {
        holdNext_ = false;
        held_ = m;
        heldTable_ = table_;
      } else {
        bus.send(lookupReply(m, table_));
      }
    } else if (m.interface() == QLatin1String("org.freedesktop.portal.Screenshot")) {
      const QString request = test::requestPathOf(m, 1);
      bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      table_[kAppId] = QStringList{QStringLiteral("yes")};
      test::sendResponse(bus, m.service(), request, 0,
                         {{QStringLiteral("uri"), QUrl::fromLocalFile(picture_).toString()}});
    } else {
      bus.send(m.createReply());  // the registry's Register
    }
    return true;
  }

 private:
  static QDBusMessage lookupReply(const QDBusMessage& m, const Table& table) {
    return m.createReply(
        {QVariant::fromValue(table), QVariant::fromValue(QDBusVariant(QVariant(0u)))});
  }

  const QString bus_;
  const QString picture_;
  mutable std::mutex mutex_;
  Table table_;
  bool holdNext_ = false;
  std::optional<QDBusMessage> held_;
  Table heldTable_;
};

class NoHotkeys : public Hotkeys {
 public:
  bool registerHotKey(int, unsigned, unsigned) override { return true; }
  void unregisterHotKey(int) override {}
};

class PressTray : public Tray {
 public:
  TrayResult add(const std::string&) override { return TrayResult::Success; }
  TrayResult modify(const std::string&) override { return TrayResult::Success; }
  void remove() override {}
};

class GoOnPrompt : public PermissionPrompt {
 public:
  bool ask() override { return true; }
  void dismiss() override {}
};

TEST(SlowDesktop, SettingsAndTrayAnswerWhileTheStoreIsSlow) {
  char tmpl[] = "/tmp/zol_slow_desktop_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  fs::create_directories(root + "/config");
  fs::create_directories(root + "/Documents");
  const QString picture = QString::fromStdString(root + "/answer.png");
  ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(picture));

  test::BusDaemon daemon("unix:tmpdir=/tmp");
  ASSERT_FALSE(daemon.address().empty()) << "dbus-daemon did not start";
  const QString address = QString::fromStdString(daemon.address());
  const QString desktopName = QStringLiteral("zol-slow-desktop");
  SlowDesktop desktop(desktopName, picture);
  QThread thread;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(address, desktopName);
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop"), &desktop,
                                          QDBusConnection::SubPath));
    desktop.moveToThread(&thread);
    thread.start();
    ASSERT_TRUE(bus.registerService(kPortalService));
    ASSERT_TRUE(bus.registerService(kStore));
  }

  GoOnPrompt prompt;
  const auto permission =
      createPortalScreenPermissionOnBus(std::chrono::seconds(30), prompt, daemon.address());
  Log log;
  NoHotkeys hotkeys;
  PressTray tray;
  FakeScreen screen{log};
  FakeClipboard clipboard{log};
  std::vector<std::string> opened, errors;
  MainServices services{hotkeys,
                        tray,
                        screen,
                        clipboard,
                        root + "/config",
                        root + "/Documents",
                        [&opened](const std::string& f) { opened.push_back(f); },
                        [&errors](const std::string& m) { errors.push_back(m); },
                        nullptr,
                        nullptr};
  services.screenPermission = permission.get();
  TF_Pre preview;
  auto win = std::make_unique<TF_ZolScreenShotMain>(std::move(services), preview);
  win->t_initTimer();
  win->MN_Set->trigger();
  ASSERT_TRUE(win->isVisible());
  ASSERT_EQ(win->L_Permission->text(), QStringLiteral("画面の取り込みはまだ許可されていません。"))
      << "the store's first answer was not shown";

  // The settings opened again from the tray; its lookup is kept by the store.
  desktop.hold();
  bool reopened = false;
  QTimer::singleShot(0, win.get(), [&] {
    win->MN_Set->trigger();
    reopened = true;
  });
  const bool reverseBefore = win->C_reverse->isChecked();
  enum class Step { Lookup, Answers, Done } step = Step::Lookup;
  bool answeredWhileSlow = false;
  QTimer during;
  during.setInterval(5);
  QObject::connect(&during, &QTimer::timeout, [&] {
    if (step == Step::Lookup && desktop.holding()) {
      // A click on the window, the tray's menu and a second question, posted as the user's.
      QTimer::singleShot(0, win->C_reverse, &QAbstractButton::click);
      QTimer::singleShot(0, win.get(), [&] { tray.onPress({300, 200}); });
      QTimer::singleShot(0, win->MN_Open, &QAction::trigger);
      QTimer::singleShot(0, win->B_Permission, &QAbstractButton::click);
      step = Step::Answers;
    } else if (step == Step::Answers && win->C_reverse->isChecked() != reverseBefore &&
               win->PopupMenu1->isVisible() && !opened.empty() &&
               win->L_Permission->text() ==
                   QStringLiteral("画面の取り込みはデスクトップに許可されています。")) {
      answeredWhileSlow = !reopened && desktop.holding();
      win->PopupMenu1->hide();
      desktop.release();
      step = Step::Done;
      during.stop();
    }
  });
  during.start();
  ASSERT_TRUE(test::waitFor([&] { return reopened; }, 30))
      << "the settings never came back from the slow lookup (step " << static_cast<int>(step)
      << ")";
  EXPECT_TRUE(answeredWhileSlow)
      << "the window, the tray menu or the question waited for the slow store";
  EXPECT_EQ(win->L_Permission->text(),
            QStringLiteral("画面の取り込みはデスクトップに許可されています。"))
      << "the slow lookup's old answer was shown over the newer one";
  EXPECT_TRUE(errors.empty()) << errors.front();

  win.reset();
  QDBusConnection::disconnectFromBus(desktopName);
  thread.quit();
  thread.wait();
  fs::remove_all(root);
}

}  // namespace
}  // namespace zol
