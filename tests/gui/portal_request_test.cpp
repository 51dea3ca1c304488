// Portal requests against a portal of the test's own on a private bus: the answer that comes
// before the call returns, an answer from another peer, the bound, a missing portal, and a
// portal that leaves the bus while it is asked; what the Screenshot service makes of the
// user's cancel, a refusal and a portal that stopped.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop/portal_qt.h"
#include "platform/screen/screen_portal_qt.h"
#include "platform/screen/screen_service.h"
#include "tests/gui/portal_test_support.h"

namespace {

using zol::kPortalNoAnswer;
using zol::PortalAnswer;
using zol::PortalRequest;

const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// How the test's portal answers a Screenshot call.
enum class Answer {
  First,      // the Response on the request's path, sent before the call's reply
  Impostor,   // another peer answers first on the request's path, then the portal
  Never,      // no Response at all
  Cancelled,  // Response 1: the user cancelled
  Refused,    // Response 2: the desktop refused (or, from a window picker, the user left it)
  Leaves,     // the portal leaves the bus instead of answering (it ended, or restarts)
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
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
        message.member() == QLatin1String("GetAll")) {
      portal_.send(message.createReply(QVariant::fromValue(QVariantMap())));  // version 0
      return true;
    }
    if (message.interface() != kScreenshot || message.member() != QLatin1String("Screenshot"))
      return false;
    const QString requestPath = zol::test::requestPathOf(message, 1);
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
        impostor_.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        portal_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        respond(portal_, client, requestPath, 1, QString());
        break;
      case Answer::Never:
        portal_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        break;
      case Answer::Cancelled:
      case Answer::Refused:
        portal_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        respond(portal_, client, requestPath, answer_ == Answer::Cancelled ? 1 : 2, QString());
        break;
      case Answer::Leaves:
        portal_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        portal_.unregisterService(zol::kPortalService);
        break;
    }
    return true;
  }

 private:
  static void respond(QDBusConnection from, const QString& client, const QString& requestPath,
                      uint code, const QString& uri) {
    QVariantMap results;
    if (!uri.isEmpty()) results.insert(QStringLiteral("uri"), uri);
    zol::test::sendResponse(from, client, requestPath, code, results);
  }

  QDBusConnection portal_;
  QDBusConnection impostor_;
  Answer answer_;
  mutable std::mutex mutex_;
  QStringList closed_;
  QString requestPath_;
};

// The private bus with three connections: the client's, the portal's and another peer's.
class PortalSetup {
 public:
  PortalSetup()
      : client_(bus_.connect("client")),
        portal_(bus_.connect("portal")),
        impostor_(bus_.connect("impostor")) {}

  // Empty when all is ready, else what is not.
  std::string missing() const {
    if (bus_.address().empty()) return "dbus-daemon did not start";
    if (!client_.isConnected() || !portal_.isConnected() || !impostor_.isConnected())
      return "a connection to the test bus failed";
    return {};
  }

  // The test's portal on the bus, answering as `answer` says.
  TestPortal& serve(Answer answer) {
    served_ = std::make_unique<TestPortal>(portal_, impostor_, answer);
    EXPECT_TRUE(bus_.serve(portal_, served_.get())) << "the portal's name or path is taken";
    return *served_;
  }

  PortalAnswer screenshot(int timeoutMs) {
    return PortalRequest::run(client_, kScreenshot, QStringLiteral("Screenshot"),
                              {QString(), QVariantMap{{QStringLiteral("interactive"), false}}},
                              timeoutMs);
  }

  QDBusConnection client() const { return client_; }
  const std::string& address() const { return bus_.address(); }

 private:
  std::unique_ptr<TestPortal> served_;  // goes after the bus has ended the portal's thread
  zol::test::PortalBus bus_;
  QDBusConnection client_;
  QDBusConnection portal_;
  QDBusConnection impostor_;
};

constexpr int kAnswerBoundMs = 20000;

TEST(PortalRequest, HearsTheAnswersOfThePortalOnly) {
  struct Case {
    const char* what;
    Answer answer;
    unsigned code;
    const char* uri;
  };
  const Case kCases[] = {
      {"answer before the call returns", Answer::First, 0, "file:///first.png"},
      {"another peer answers first", Answer::Impostor, 1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PortalSetup setup;
    ASSERT_EQ(setup.missing(), "");
    setup.serve(c.answer);
    const PortalAnswer a = setup.screenshot(kAnswerBoundMs);
    EXPECT_FALSE(a.timedOut) << "no answer heard within the bound";
    EXPECT_FALSE(a.callError.isValid()) << a.callError.message().toStdString();
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.results.value(QStringLiteral("uri")).toString().toStdString(), c.uri);
  }
}

TEST(PortalRequest, ARequestLeftUnansweredEndsAtTheBoundAndIsClosed) {
  PortalSetup setup;
  ASSERT_EQ(setup.missing(), "");
  TestPortal& portal = setup.serve(Answer::Never);
  const PortalAnswer a = setup.screenshot(300);
  EXPECT_TRUE(a.timedOut);
  EXPECT_EQ(a.code, kPortalNoAnswer);
  EXPECT_FALSE(a.callError.isValid());
  ASSERT_TRUE(zol::test::waitFor([&] { return !portal.closed().isEmpty(); }, 20))
      << "the request was never closed";
  EXPECT_EQ(portal.closed(), QStringList{portal.requestPath()});
}

TEST(PortalRequest, AMissingPortalIsACallError) {
  PortalSetup setup;
  ASSERT_EQ(setup.missing(), "");
  const PortalAnswer a = setup.screenshot(kAnswerBoundMs);
  EXPECT_FALSE(a.timedOut);
  EXPECT_EQ(a.code, kPortalNoAnswer);
  EXPECT_EQ(a.callError.type(), QDBusError::ServiceUnknown) << a.callError.name().toStdString();
}

TEST(PortalRequest, NoAnswerReachesARequesterThatWentAway) {
  PortalSetup setup;
  ASSERT_EQ(setup.missing(), "");
  setup.serve(Answer::First);
  bool heard = false;
  auto context = std::make_unique<QObject>();
  PortalRequest::start(setup.client(), kScreenshot, QStringLiteral("Screenshot"),
                       {QString(), QVariantMap()}, kAnswerBoundMs, context.get(),
                       [&heard](const PortalAnswer&) { heard = true; });
  context.reset();
  // The portal has answered once a second request on the same bus has its answer.
  const PortalAnswer later = setup.screenshot(kAnswerBoundMs);
  EXPECT_EQ(later.code, 0u);
  EXPECT_FALSE(heard);
}

TEST(PortalRequest, APortalThatLeavesTheBusEndsItsRequestAtOnce) {
  PortalSetup setup;
  ASSERT_EQ(setup.missing(), "");
  setup.serve(Answer::Leaves);
  const PortalAnswer a = setup.screenshot(kAnswerBoundMs);
  EXPECT_TRUE(a.portalGone) << "the request went on waiting for a portal that had left";
  EXPECT_FALSE(a.timedOut);
  EXPECT_EQ(a.code, kPortalNoAnswer);
}

// What the Screenshot service makes of each answer: the user's cancel ends the capture
// without a word (the screen gives nothing), a refusal and a portal that stopped are said.
TEST(PortalScreen, TheUsersCancelIsSilentARefusalAndAStoppedPortalAreSaid) {
  struct Case {
    const char* what;
    Answer answer;
    zol::CaptureTarget target;
    const char* said;  // nullptr: nothing is said
  };
  const Case kCases[] = {
      {"Cancel in the portal's dialog", Answer::Cancelled, zol::CaptureTarget::Desktop, nullptr},
      {"Esc in the window picker (1)", Answer::Cancelled, zol::CaptureTarget::ActiveWindow,
       nullptr},
      {"Esc in the shell's window picker (2)", Answer::Refused, zol::CaptureTarget::ActiveWindow,
       nullptr},
      {"a refusal", Answer::Refused, zol::CaptureTarget::Desktop, "許可しませんでした"},
      {"the portal leaves the bus", Answer::Leaves, zol::CaptureTarget::Desktop,
       "デスクトップの画面取り込みサービスが止まりました。もう一度取り込んでください。"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PortalSetup setup;
    ASSERT_EQ(setup.missing(), "");
    setup.serve(c.answer);
    std::vector<std::unique_ptr<zol::ScreenService>> services;
    services.push_back(zol::createPortalScreenServiceOnBus(
        std::chrono::milliseconds(kAnswerBoundMs), setup.address()));
    const std::unique_ptr<zol::Screen> screen = zol::createServiceChainScreen(std::move(services));
    std::string text;
    std::optional<zol::ScreenGrab> grab;
    try {
      grab = screen->grab(c.target, nullptr);
    } catch (const std::runtime_error& e) {
      text = e.what();
    }
    EXPECT_FALSE(grab) << "a picture from a portal that gave none";
    if (!c.said)
      EXPECT_EQ(text, "") << "the user's cancel was said";
    else
      EXPECT_NE(text.find(c.said), std::string::npos) << text;
  }
}

}  // namespace
