// The program's D-Bus interface. Calls are answered on a thread of their own, so a caller
// never waits while the GUI thread runs a capture or a modal window; the request itself is
// queued to the GUI thread and decided there when it is delivered.

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>
#include <QThread>

#include <utility>

#include "platform/desktop/remote_control.h"
#include "platform/desktop/session_bus_call.h"

namespace zol {
namespace {

const QString kService = QString::fromLatin1(kRemoteService);
const QString kObjectPath = QString::fromLatin1(kRemoteObjectPath);
const QString kInterface = QString::fromLatin1(kRemoteInterface);
const QString kConnectionName = QStringLiteral("zol-session-bus");
constexpr int kCallTimeoutMs = 10000;
// A program started for the call first loads its settings; on a loaded desktop that can take a while.
constexpr int kStartTimeoutMs = 90000;

// $DBUS_SESSION_BUS_ADDRESS, else the user's bus socket; empty when there is neither. The
// library's own fallback (starting a bus for the X display) is not wanted: asking the
// running program must not leave a bus daemon behind.
QString sessionBusAddressText() { return QString::fromStdString(sessionBusAddress()); }

// A connection to the session bus under our own name; not connected (with `why`) when there
// is no bus.
QDBusConnection connectSessionBus(QString& why) {
  const QString address = sessionBusAddressText();
  if (address.isEmpty()) {
    why = QStringLiteral(
        "no session bus: DBUS_SESSION_BUS_ADDRESS is not set and there is no $XDG_RUNTIME_DIR/bus");
    return QDBusConnection(QString());
  }
  QDBusConnection bus = QDBusConnection::connectToBus(address, kConnectionName);
  if (!bus.isConnected()) {
    why = QStringLiteral("no session bus at %1: %2").arg(address, bus.lastError().message());
    QDBusConnection::disconnectFromBus(kConnectionName);
  }
  return bus;
}

// The exported object. Its slots run on the interface's own thread and only queue the request.
class BusObject : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "jp.zol.ScreenShot")

 public:
  BusObject(std::function<void(RemoteAction)> queue,
            std::function<void(RemoteAction, int)> queueDelayed)
      : queue_(std::move(queue)), queueDelayed_(std::move(queueDelayed)) {}

 public Q_SLOTS:
  void CaptureDesktop() { queue_(RemoteAction::CaptureDesktop); }
  void CaptureActiveWindow() { queue_(RemoteAction::CaptureActiveWindow); }
  void CaptureRegion() { queue_(RemoteAction::CaptureRegion); }
  void CaptureLastRegion() { queue_(RemoteAction::CaptureLastRegion); }
  void ShowSettings() { queue_(RemoteAction::ShowSettings); }
  void ShowViewer() { queue_(RemoteAction::ShowViewer); }
  void Quit() { queue_(RemoteAction::Quit); }
  void Activate() { queue_(RemoteAction::Activate); }
  // kind: "desktop", "window", "region" or "last-region"; seconds: 0 to 60. Anything else is refused with InvalidArgs.
  void CaptureAfter(const QString& kind, uint seconds) {
    for (const RemoteAction action :
         {RemoteAction::CaptureDesktop, RemoteAction::CaptureActiveWindow,
          RemoteAction::CaptureRegion, RemoteAction::CaptureLastRegion}) {
      if (kind != QLatin1String(delayedCaptureKind(action))) continue;
      if (seconds > 60) break;
      if (seconds == 0)
        queue_(action);
      else
        queueDelayed_(action, static_cast<int>(seconds));
      return;
    }
    sendErrorReply(QDBusError::InvalidArgs,
                   QStringLiteral("CaptureAfter takes a kind (desktop, window, region, "
                                  "last-region) and 0 to 60 seconds"));
  }

 private:
  std::function<void(RemoteAction)> queue_;
  std::function<void(RemoteAction, int)> queueDelayed_;
};

class SessionBusRemoteControl final : public RemoteControl {
 public:
  ~SessionBusRemoteControl() override { stop(); }

  bool start() override {
    if (object_) return true;
    QString why;
    QDBusConnection bus = connectSessionBus(why);
    if (!bus.isConnected()) return false;

    // Requests reach the GUI thread through `guiContext_`, which lives there.
    object_ = new BusObject(
        [this](RemoteAction action) {
          QMetaObject::invokeMethod(
              &guiContext_,
              [this, action] {
                if (onAction) onAction(action);
              },
              Qt::QueuedConnection);
        },
        [this](RemoteAction action, int seconds) {
          QMetaObject::invokeMethod(
              &guiContext_,
              [this, action, seconds] {
                if (onDelayedAction) onDelayedAction(action, seconds);
              },
              Qt::QueuedConnection);
        });
    object_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("zol-dbus"));
    thread_.start();
    // The object first, then the name: whoever sees the name can call the methods.
    bool offered = bus.registerObject(kObjectPath, object_, QDBusConnection::ExportAllSlots);
    if (offered) {
      const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
          bus.interface()->registerService(kService, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
      offered = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    }
    if (!offered) {
      stop();
      return false;
    }
    return true;
  }

  void stop() override {
    if (!object_) return;
    QDBusConnection bus(kConnectionName);
    if (bus.isConnected()) {
      bus.unregisterService(kService);
      bus.unregisterObject(kObjectPath);
    }
    thread_.quit();
    thread_.wait();
    delete object_;
    object_ = nullptr;
    QDBusConnection::disconnectFromBus(kConnectionName);
  }

 private:
  QObject guiContext_;
  QThread thread_;
  BusObject* object_ = nullptr;
};

}  // namespace

std::unique_ptr<RemoteControl> createSessionBusRemoteControl() {
  return std::make_unique<SessionBusRemoteControl>();
}

namespace {

// Sends `call` (its member and arguments; the address is the program's) to the running
// program; `autoStartable`: whether the bus may start the program for it.
RemoteCallResult sendToRunningInstance(QDBusMessage call, bool autoStartable, std::string& detail) {
  QString why;
  QDBusConnection bus = connectSessionBus(why);
  if (!bus.isConnected()) {
    detail = why.toStdString();
    return RemoteCallResult::NoInstance;
  }
  const auto finish = [&detail](RemoteCallResult result, const QString& text) {
    detail = text.toStdString();
    QDBusConnection::disconnectFromBus(kConnectionName);
    return result;
  };

  const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(kService);
  if (!owned.isValid()) return finish(RemoteCallResult::Failed, owned.error().message());
  // With no owner, the bus starts the program from its service file and hands the call over
  // once the new instance owns the name, which it takes only when it is ready to serve.
  const bool startIt = !owned.value() && autoStartable;
  if (!owned.value() && !startIt)
    return finish(RemoteCallResult::NoInstance,
                  QStringLiteral("%1 has no owner on the session bus").arg(kService));

  call.setAutoStartService(startIt);
  // Blocks: the command-line client has no window that could wait meanwhile.
  const QDBusMessage reply =
      bus.call(call, QDBus::Block, startIt ? kStartTimeoutMs : kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    // The program may have ended between the two questions, or it cannot be started by the
    // bus (no service file: not installed for this bus).
    if (QDBusError(reply).type() == QDBusError::ServiceUnknown ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
      return finish(RemoteCallResult::NoInstance, reply.errorMessage());
    return finish(RemoteCallResult::Failed,
                  reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
  }
  if (reply.type() != QDBusMessage::ReplyMessage)
    return finish(RemoteCallResult::Failed, QStringLiteral("no answer from %1").arg(kService));
  return finish(RemoteCallResult::Done, QString());
}

}  // namespace

RemoteCallResult callRunningInstance(RemoteAction action, std::string& detail) {
  const QDBusMessage call = QDBusMessage::createMethodCall(
      kService, kObjectPath, kInterface, QString::fromLatin1(remoteMethodName(action)));
  return sendToRunningInstance(
      call, action != RemoteAction::Quit && action != RemoteAction::Activate, detail);
}

RemoteCallResult callRunningInstanceAfter(RemoteAction action, int delaySeconds,
                                          std::string& detail) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, kInterface,
                                                     QString::fromLatin1(kRemoteDelayedMethod));
  const char* kind = delayedCaptureKind(action);
  call << QString::fromLatin1(kind ? kind : "") << static_cast<uint>(delaySeconds);
  return sendToRunningInstance(call, true, detail);
}

}  // namespace zol

#include "remote_control_qt.moc"
