// The bounded wait for a desktop service: a reply in time, an error reply, no reply within
// the bound, a reply held back until the test lets it go, and a service that leaves the bus
// without answering. While the service keeps its reply, the event loop runs: a timer posted
// before the call fires during the wait.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <optional>

#include "platform/desktop/bus_wait_qt.h"
#include "tests/unit/bus_daemon.h"

namespace {

const QString kService = QStringLiteral("org.example.SlowDesktop");
const QString kPath = QStringLiteral("/org/example/SlowDesktop");
const QString kInterface = QStringLiteral("org.example.SlowDesktop");

// Answers "Answer" at once, "Fail" with an error, and keeps the call of "Hold" until
// release() (or for ever).
class SlowService final : public QDBusVirtualObject {
 public:
  // `bus`: the name of the service's connection; no reference to it is kept, so that the
  // connection ends when the test lets it go.
  explicit SlowService(const QString& bus) : bus_(bus) {}

  bool holding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.has_value();
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_) QDBusConnection(bus_).send(held_->createReply(QStringLiteral("late")));
  }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
    if (m.member() == QLatin1String("Answer")) {
      QDBusConnection(bus_).send(m.createReply(QStringLiteral("at once")));
    } else if (m.member() == QLatin1String("Fail")) {
      QDBusConnection(bus_).send(m.createErrorReply(QStringLiteral("org.example.Error.Refused"),
                                                    QStringLiteral("refused")));
    } else {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = m;
    }
    return true;
  }

 private:
  const QString bus_;
  mutable std::mutex mutex_;
  std::optional<QDBusMessage> held_;
};

TEST(BusWait, ReplyErrorBoundAndAVanishedService) {
  enum class During { Nothing, Release, LeaveTheBus };
  struct Case {
    const char* name;
    const char* method;
    int timeoutMs;
    During during;  // what the test does once the service holds the call
    QDBusMessage::MessageType expectType;
    const char* expect;  // the reply's text, or the error's name
  };
  const Case cases[] = {
      {"a reply in time", "Answer", 5000, During::Nothing, QDBusMessage::ReplyMessage, "at once"},
      {"an error reply", "Fail", 5000, During::Nothing, QDBusMessage::ErrorMessage,
       "org.example.Error.Refused"},
      {"no reply within the bound", "Hold", 100, During::Nothing, QDBusMessage::ErrorMessage,
       "org.freedesktop.DBus.Error.NoReply"},
      {"a reply held back, then given", "Hold", 20000, During::Release, QDBusMessage::ReplyMessage,
       "late"},
      {"the service leaves the bus", "Hold", 20000, During::LeaveTheBus, QDBusMessage::ErrorMessage,
       "org.freedesktop.DBus.Error.NoReply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zol::test::BusDaemon daemon("unix:tmpdir=/tmp");
    ASSERT_FALSE(daemon.address().empty()) << "dbus-daemon did not start";
    const QString address = QString::fromStdString(daemon.address());
    const QString serviceName = QStringLiteral("zol-bus-wait-service-") + QLatin1String(c.name);
    const QString clientName = QStringLiteral("zol-bus-wait-client-") + QLatin1String(c.name);
    SlowService service(serviceName);
    QThread thread;
    {
      QDBusConnection serviceBus = QDBusConnection::connectToBus(address, serviceName);
      ASSERT_TRUE(serviceBus.registerVirtualObject(kPath, &service));
      service.moveToThread(&thread);
      thread.start();
      ASSERT_TRUE(serviceBus.registerService(kService));
    }
    const QDBusConnection client = QDBusConnection::connectToBus(address, clientName);

    // Runs from the event loop during the wait.
    bool heldSeen = false;
    QTimer during;
    during.setInterval(5);
    QObject::connect(&during, &QTimer::timeout, [&] {
      if (!service.holding()) return;
      heldSeen = true;
      during.stop();
      if (c.during == During::Release) service.release();
      if (c.during == During::LeaveTheBus) QDBusConnection::disconnectFromBus(serviceName);
    });
    during.start();

    const QDBusMessage reply = zol::callWithEvents(
        client, QDBusMessage::createMethodCall(kService, kPath, kInterface, c.method), c.timeoutMs);
    EXPECT_EQ(reply.type(), c.expectType) << reply.errorName().toStdString();
    if (c.expectType == QDBusMessage::ReplyMessage) {
      EXPECT_EQ(reply.arguments().value(0).toString().toStdString(), c.expect);
    } else {
      EXPECT_EQ(reply.errorName().toStdString(), c.expect);
    }
    if (c.method == std::string("Hold")) {
      EXPECT_TRUE(heldSeen) << "the event loop did not run while the service kept its reply";
    }
    if (c.during == During::LeaveTheBus) {
      EXPECT_FALSE(reply.errorMessage().startsWith(QLatin1String("no reply within")))
          << "the wait ran to its bound instead of ending with the service";
    }

    QDBusConnection::disconnectFromBus(clientName);
    QDBusConnection::disconnectFromBus(serviceName);
    thread.quit();
    thread.wait();
  }
}

// A wait finished before it runs returns at once, one finished from the event loop says so,
// and one whose bound passes first says that.
TEST(BusWait, FinishedBeforeFinishedDuringAndTimedOut) {
  zol::EventWait early;
  early.finish();
  EXPECT_EQ(early.run(-1), zol::EventWait::End::Finished);

  zol::EventWait later;
  QTimer::singleShot(0, [&later] { later.finish(); });
  EXPECT_EQ(later.run(60000), zol::EventWait::End::Finished);

  zol::EventWait bounded;
  EXPECT_EQ(bounded.run(1), zol::EventWait::End::TimedOut);
}

}  // namespace
