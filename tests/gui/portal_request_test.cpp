// Portal requests against a portal of the test's own on a private bus: the answer that comes
// before the call returns, an answer from another peer, the bound, and a missing portal.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/desktop/portal_path.h"
#include "platform/desktop/portal_qt.h"
#include "tests/unit/bus_daemon.h"

namespace {

using zol::kPortalNoAnswer;
using zol::PortalAnswer;
using zol::PortalRequest;

const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// How the test's portal answers a Screenshot call.
enum class Answer {
  First,     // the Response on the request's path, sent before the call's reply
  Impostor,  // another peer answers first on the request's path, then the portal
  Never,     // no Response at all
};

// org.freedesktop.portal.Desktop on its own connection and thread (a portal answers while
// the client goes on): the Screenshot method, and Close on every request object below the
// portal's path.
class TestPortal final : public QDBusVirtualObject {
 public:
  TestPortal(QDBusConnection portal, QDBusConnection impostor, Answer answer)
      : portal_(portal), impostor_(impostor), answer_(answer) {}

  // The request paths the client closed, and the path of the last request.
  QStringList closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }
  QString requestPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestPath_;
  }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    if (message.interface() == kRequest && message.member() == QLatin1String("Close")) {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ << message.path();
      portal_.send(message.createReply());
      return true;
    }
    if (message.interface() != kScreenshot || message.member() != QLatin1String("Screenshot")) return false;
    const QVariant arg = message.arguments().value(1);
    const QVariantMap options =
        arg.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(arg.value<QDBusArgument>()) : arg.toMap();
    const std::string token = options.value(QStringLiteral("handle_token")).toString().toStdString();
    const QString requestPath =
        QString::fromStdString(zol::portalRequestPath(message.service().toStdString(), token));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requestPath_ = requestPath;
    }
    const QString client = message.service();
    switch (answer_) {
      case Answer::First:
        respond(portal_, client, requestPath, 0, QStringLiteral("file:///first.png"));
        portal_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        break;
      case Answer::Impostor:
        respond(impostor_, client, requestPath, 0, QStringLiteral("file:///impostor.png"));
        // A round trip of the impostor's: the bus has passed its signal on before this ends.
        impostor_.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus.Peer"),
                                                      QStringLiteral("Ping")));
        portal_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        respond(portal_, client, requestPath, 1, QString());
        break;
      case Answer::Never:
        portal_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        break;
    }
    return true;
  }

 private:
  // The Response, sent to the client alone (as the portal does).
  static void respond(QDBusConnection from, const QString& client, const QString& requestPath, uint code,
                      const QString& uri) {
    QDBusMessage signal = QDBusMessage::createTargetedSignal(client, requestPath, kRequest, QStringLiteral("Response"));
    QVariantMap results;
    if (!uri.isEmpty()) results.insert(QStringLiteral("uri"), uri);
    signal << code << results;
    from.send(signal);
  }

  QDBusConnection portal_;
  QDBusConnection impostor_;
  Answer answer_;
  mutable std::mutex mutex_;
  QStringList closed_;
  QString requestPath_;
};

// The private bus with three connections: the client's, the portal's and another peer's.
class PortalRequestTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(daemon_.address().empty()) << "dbus-daemon did not start";
    const QString address = QString::fromStdString(daemon_.address());
    for (const char* name : {"client", "portal", "impostor"}) {
      const QString id = QStringLiteral("zol-portal-test-%1-%2").arg(QLatin1String(name)).arg(++serial_);
      names_ << id;
      ASSERT_TRUE(QDBusConnection::connectToBus(address, id).isConnected()) << name << " did not connect";
    }
  }

  void TearDown() override {
    for (const QString& id : names_) QDBusConnection::disconnectFromBus(id);
    names_.clear();
    portalThread_.quit();
    portalThread_.wait();
    portal_.reset();
  }

  QDBusConnection client() const { return QDBusConnection(names_.value(0)); }
  QDBusConnection portalBus() const { return QDBusConnection(names_.value(1)); }
  QDBusConnection impostorBus() const { return QDBusConnection(names_.value(2)); }

  // The test's portal on the bus, answering as `answer` says.
  TestPortal& servePortal(Answer answer) {
    portal_ = std::make_unique<TestPortal>(portalBus(), impostorBus(), answer);
    portal_->moveToThread(&portalThread_);
    portalThread_.start();
    EXPECT_TRUE(portalBus().registerService(zol::kPortalService));
    EXPECT_TRUE(portalBus().registerVirtualObject(zol::kPortalPath, portal_.get(),
                                                  QDBusConnection::SubPath));
    return *portal_;
  }

  PortalAnswer screenshot(int timeoutMs) {
    return PortalRequest::run(client(), kScreenshot, QStringLiteral("Screenshot"),
                              {QString(), QVariantMap{{QStringLiteral("interactive"), false}}}, timeoutMs);
  }

  // Runs the event loop until `done` holds; false when `seconds` pass first.
  static bool waitFor(const std::function<bool()>& done, int seconds) {
    const QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
  }

  static constexpr int kAnswerBoundMs = 20000;

 private:
  zol::test::BusDaemon daemon_{"unix:tmpdir=/tmp"};
  QStringList names_;
  QThread portalThread_;
  std::unique_ptr<TestPortal> portal_;
  static inline int serial_ = 0;
};

TEST_F(PortalRequestTest, HearsTheAnswersOfThePortalOnly) {
  struct Case {
    const char* what;
    Answer answer;
    unsigned code;
    QString uri;
  };
  const Case kCases[] = {
      {"answer before the call returns", Answer::First, 0, QStringLiteral("file:///first.png")},
      {"another peer answers first", Answer::Impostor, 1, QString()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    servePortal(c.answer);
    const PortalAnswer a = screenshot(kAnswerBoundMs);
    EXPECT_FALSE(a.timedOut) << "no answer heard within the bound";
    EXPECT_FALSE(a.callError.isValid()) << a.callError.message().toStdString();
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.results.value(QStringLiteral("uri")).toString().toStdString(), c.uri.toStdString());
  }
}

TEST_F(PortalRequestTest, ARequestLeftUnansweredEndsAtTheBoundAndIsClosed) {
  TestPortal& portal = servePortal(Answer::Never);
  const PortalAnswer a = screenshot(300);
  EXPECT_TRUE(a.timedOut);
  EXPECT_EQ(a.code, kPortalNoAnswer);
  EXPECT_FALSE(a.callError.isValid());
  ASSERT_TRUE(waitFor([&] { return !portal.closed().isEmpty(); }, 20)) << "the request was never closed";
  EXPECT_EQ(portal.closed(), QStringList{portal.requestPath()});
}

TEST_F(PortalRequestTest, AMissingPortalIsACallError) {
  const PortalAnswer a = screenshot(kAnswerBoundMs);
  EXPECT_FALSE(a.timedOut);
  EXPECT_EQ(a.code, kPortalNoAnswer);
  EXPECT_EQ(a.callError.type(), QDBusError::ServiceUnknown) << a.callError.name().toStdString();
}

TEST_F(PortalRequestTest, NoAnswerReachesARequesterThatWentAway) {
  servePortal(Answer::First);
  bool heard = false;
  auto context = std::make_unique<QObject>();
  PortalRequest::start(client(), kScreenshot, QStringLiteral("Screenshot"), {QString(), QVariantMap()},
                       kAnswerBoundMs, context.get(), [&heard](const PortalAnswer&) { heard = true; });
  context.reset();
  // The portal has answered once a second request on the same bus has its answer.
  const PortalAnswer later = screenshot(kAnswerBoundMs);
  EXPECT_EQ(later.code, 0u);
  EXPECT_FALSE(heard);
}

}  // namespace
