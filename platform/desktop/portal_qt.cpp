#include "platform/desktop/portal_qt.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace zol {

QString newPortalToken(const char* prefix) {
  static std::atomic<unsigned> counter{0};
  return QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix)).arg(QCoreApplication::applicationPid()).arg(++counter);
}

PortalRequest::PortalRequest(QDBusConnection bus, QObject* context, std::function<void(const PortalAnswer&)> done)
    : QObject(context), bus_(bus), done_(std::move(done)) {}

void PortalRequest::start(QDBusConnection bus, const QString& interface, const QString& method,
                          QVariantList args, int timeoutMs, QObject* context,
                          std::function<void(const PortalAnswer&)> done) {
  auto* request = new PortalRequest(bus, context, std::move(done));
  const QString token = newPortalToken("zol");
  QString sender = bus.baseService();
  sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
  request->path_ = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  bus.connect(kPortalService, request->path_, QStringLiteral("org.freedesktop.portal.Request"),
              QStringLiteral("Response"), request, SLOT(onResponse(uint, QVariantMap)));

  QVariantMap options = args.isEmpty() ? QVariantMap() : args.takeLast().toMap();
  options.insert(QStringLiteral("handle_token"), token);
  args << options;
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, interface, method);
  call.setArguments(args);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), request);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *w;
    if (reply.isError()) {
      request->finish({kPortalNoAnswer, {}, reply.error().name()});
      return;
    }
    // Portals older than the handle_token rule answer on a path of their own.
    const QString path = reply.value().path();
    if (!path.isEmpty() && path != request->path_) {
      request->bus_.disconnect(kPortalService, request->path_, QStringLiteral("org.freedesktop.portal.Request"),
                               QStringLiteral("Response"), request, SLOT(onResponse(uint, QVariantMap)));
      request->path_ = path;
      request->bus_.connect(kPortalService, path, QStringLiteral("org.freedesktop.portal.Request"),
                            QStringLiteral("Response"), request, SLOT(onResponse(uint, QVariantMap)));
    }
  });
  QTimer::singleShot(timeoutMs, request, [request] { request->finish({kPortalNoAnswer, {}, QStringLiteral("timeout")}); });
}

void PortalRequest::onResponse(uint code, const QVariantMap& results) { finish({code, results, QString()}); }

void PortalRequest::finish(const PortalAnswer& answer) {
  if (finished_) return;
  finished_ = true;
  bus_.disconnect(kPortalService, path_, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                  this, SLOT(onResponse(uint, QVariantMap)));
  if (answer.code == kPortalNoAnswer && answer.error == QLatin1String("timeout")) {
    // Tell the portal we stopped waiting, so a dialog it shows goes away.
    bus_.asyncCall(QDBusMessage::createMethodCall(kPortalService, path_, QStringLiteral("org.freedesktop.portal.Request"),
                                                  QStringLiteral("Close")));
  }
  auto done = std::move(done_);
  deleteLater();
  if (done) done(answer);
}

}  // namespace zol
