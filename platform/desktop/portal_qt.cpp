#include "platform/desktop/portal_qt.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/desktop/bus_wait_qt.h"
#include "platform/desktop/portal_path.h"

namespace zol {
namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kResponse = QStringLiteral("Response");
const char* const kResponseSlot = SLOT(onResponse(uint, QVariantMap));
constexpr int kRegisterTimeoutMs = 5000;

// Per connection name: whether the registry took our id, and the peer that answered
// (absent: not asked yet, or asked a portal that has left since).
struct Registration {
  bool taken = false;
  QString answeredBy;
};
std::map<QString, Registration>& registrations() {
  static std::map<QString, Registration> asked;
  return asked;
}

// The owner of the portal's name on one connection, followed: a portal that leaves takes our
// registration with it; the next one is registered with anew, and those who set something
// up with the old one are told.
class PortalWatch {
 public:
  PortalWatch(QDBusConnection bus, QString servedBy) : bus_(bus), servedBy_(std::move(servedBy)) {
    auto* watcher =
        new QDBusServiceWatcher(kPortalService, bus, QDBusServiceWatcher::WatchForOwnerChange,
                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, watcher,
                     [this](const QString&, const QString&, const QString& newOwner) {
                       ownerChanged(newOwner);
                     });
  }

  void onReturn(QObject* context, std::function<void()> then) {
    returns_.emplace_back(QPointer<QObject>(context), std::move(then));
  }

 private:
  void ownerChanged(const QString& newOwner) {
    auto& known = registrations();
    if (newOwner.isEmpty()) {
      known.erase(bus_.name());
      return;
    }
    if (newOwner == servedBy_) return;  // (the portal our own first call started)
    servedBy_ = newOwner;
    const auto it = known.find(bus_.name());
    if (it == known.end() || it->second.answeredBy != newOwner) {
      known.erase(bus_.name());
      registerWithPortal(bus_);
    }
    auto returns = returns_;  // (a callback may add more)
    for (const auto& [context, then] : returns)
      if (context) then();
  }

  QDBusConnection bus_;
  QString servedBy_;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> returns_;
};

std::map<QString, std::unique_ptr<PortalWatch>>& watches() {
  static std::map<QString, std::unique_ptr<PortalWatch>> watching;
  return watching;
}

}  // namespace

QDBusConnection portalBus() {
  static const QString kName = QStringLiteral("zol-portal");
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kName);
  registerWithPortal(bus);
  return bus;
}

bool registerWithPortal(QDBusConnection bus) {
  const auto known = registrations().find(bus.name());
  if (known != registrations().end()) return known->second.taken;
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
      QStringLiteral("Register"));
  call << kAppId << QVariantMap();
  // Blocks: it comes before any window exists, and no other call may overtake it.
  const QDBusMessage reply = bus.call(call, QDBus::Block, kRegisterTimeoutMs);
  const bool taken = reply.type() == QDBusMessage::ReplyMessage;
  registrations()[bus.name()] = Registration{taken, reply.service()};
  if (!watches().count(bus.name()) && QCoreApplication::instance())
    watches()[bus.name()] = std::make_unique<PortalWatch>(bus, reply.service());
  return taken;
}

QString portalAppId(const QDBusConnection& bus) {
  const auto known = registrations().find(bus.name());
  return known != registrations().end() && known->second.taken ? kAppId : QString();
}

void whenPortalReturns(QDBusConnection bus, QObject* context, std::function<void()> then) {
  const auto watch = watches().find(bus.name());
  if (watch != watches().end()) watch->second->onReturn(context, std::move(then));
}

QString newPortalToken(const char* prefix) {
  static std::atomic<unsigned> counter{0};
  return QStringLiteral("%1_%2_%3")
      .arg(QLatin1String(prefix))
      .arg(QCoreApplication::applicationPid())
      .arg(++counter);
}

PortalRequest::PortalRequest(QDBusConnection bus, QObject* context,
                             std::function<void(const PortalAnswer&)> done)
    : QObject(context), bus_(bus), done_(std::move(done)) {}

bool PortalRequest::listen(const QString& path) {
  if (!path_.isEmpty())
    bus_.disconnect(kPortalService, path_, kRequestInterface, kResponse, this, kResponseSlot);
  path_.clear();
  if (path.isEmpty() ||
      !bus_.connect(kPortalService, path, kRequestInterface, kResponse, this, kResponseSlot))
    return false;
  path_ = path;
  return true;
}

void PortalRequest::start(QDBusConnection bus, const QString& interface, const QString& method,
                          QVariantList args, int timeoutMs, QObject* context,
                          std::function<void(const PortalAnswer&)> done) {
  auto* request = new PortalRequest(bus, context, std::move(done));
  const QString token = newPortalToken("zol");
  // Listening before asking: a fast portal answers before the call returns.
  const QString path = QString::fromStdString(
      portalRequestPath(bus.baseService().toStdString(), token.toStdString()));
  if (!request->listen(path)) {
    PortalAnswer failed;
    failed.callError = bus.lastError().isValid()
                           ? bus.lastError()
                           : QDBusError(QDBusError::Disconnected,
                                        QStringLiteral("the session bus is not connected"));
    QTimer::singleShot(0, request, [request, failed] { request->finish(failed); });
    return;
  }

  // The portal that answers this request leaving the bus ends it at once: its answer will
  // never come (a name taken from nobody is the portal started by this very call).
  auto* owner = new QDBusServiceWatcher(kPortalService, bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, request);
  QObject::connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, request,
                   [request](const QString&, const QString& oldOwner, const QString&) {
                     if (oldOwner.isEmpty()) return;
                     PortalAnswer gone;
                     gone.portalGone = true;
                     request->finish(gone);
                   });

  QVariantMap options = args.isEmpty() ? QVariantMap() : args.takeLast().toMap();
  options.insert(QStringLiteral("handle_token"), token);
  args << options;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, interface, method);
  call.setArguments(args);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), request);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request,
                   [request](QDBusPendingCallWatcher* w) {
                     w->deleteLater();
                     if (request->finished_) return;
                     const QDBusPendingReply<QDBusObjectPath> reply = *w;
                     if (reply.isError()) {
                       PortalAnswer failed;
                       failed.callError = reply.error();
                       request->finish(failed);
                       return;
                     }
                     // Portals older than the handle_token rule answer on a path of their own.
                     const QString handle = reply.value().path();
                     if (!handle.isEmpty() && handle != request->path_) request->listen(handle);
                   });
  QTimer::singleShot(timeoutMs, request, [request] {
    PortalAnswer late;
    late.timedOut = true;
    request->finish(late);
  });
}

PortalAnswer PortalRequest::run(QDBusConnection bus, const QString& interface,
                                const QString& method, QVariantList args, int timeoutMs) {
  PortalAnswer answer;
  EventWait wait;
  // The request goes with `context` when the program ends the wait first; the request bounds
  // its own wait.
  QObject context;
  start(bus, interface, method, std::move(args), timeoutMs, &context, [&](const PortalAnswer& a) {
    answer = a;
    wait.finish();
  });
  wait.run(-1);
  return answer;
}

void PortalRequest::onResponse(uint code, const QVariantMap& results) {
  // The bus already matches the sender against the portal's name; the owner is asked again
  // here so that no other peer can answer in the portal's place.
  if (!calledFromDBus()) return;
  const QString owner = bus_.interface()->serviceOwner(kPortalService);
  if (owner.isEmpty() || message().service() != owner) return;
  PortalAnswer answer;
  answer.code = code;
  answer.results = results;
  finish(answer);
}

void PortalRequest::finish(const PortalAnswer& answer) {
  if (finished_) return;
  finished_ = true;
  const QString path = path_;
  listen(QString());
  if (answer.timedOut && !path.isEmpty()) {
    // Tell the portal we stopped waiting, so a dialog it shows goes away.
    bus_.asyncCall(QDBusMessage::createMethodCall(kPortalService, path, kRequestInterface,
                                                  QStringLiteral("Close")));
  }
  auto done = std::move(done_);
  deleteLater();
  if (done) done(answer);
}

}  // namespace zol
