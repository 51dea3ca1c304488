#pragma once
// A desktop portal of the test's own: a private bus daemon, connections on it, and a portal
// object (org.freedesktop.portal.Desktop) that answers on a thread of its own, as a real
// portal answers while the client goes on.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <functional>
#include <string>

#include "platform/desktop/portal_path.h"
#include "platform/desktop/portal_qt.h"
#include "tests/unit/bus_daemon.h"

namespace zol::test {

class PortalBus {
 public:
  PortalBus() = default;
  PortalBus(const PortalBus&) = delete;
  PortalBus& operator=(const PortalBus&) = delete;
  ~PortalBus() { close(); }

  const std::string& address() const { return daemon_.address(); }

  // A new connection to the bus, `role` naming it in messages; not connected when the
  // daemon did not start.
  QDBusConnection connect(const char* role) {
    static int serial = 0;
    const QString id =
        QStringLiteral("zol-portal-test-%1-%2").arg(QLatin1String(role)).arg(++serial);
    names_ << id;
    return QDBusConnection::connectToBus(QString::fromStdString(daemon_.address()), id);
  }

  // Puts `portal` on the bus through `on` as the desktop portal, below its object path, and
  // lets it answer on the portal's thread. False when the name or the path is taken.
  bool serve(QDBusConnection on, QDBusVirtualObject* portal) {
    const bool registered = on.registerVirtualObject(kPortalPath, portal, QDBusConnection::SubPath);
    portal->moveToThread(&thread_);
    thread_.start();
    return registered && on.registerService(kPortalService);
  }

  // Every connection closed and the portal's thread ended (the portal object may go after).
  void close() {
    for (const QString& id : names_) QDBusConnection::disconnectFromBus(id);
    names_.clear();
    thread_.quit();
    thread_.wait();
  }

 private:
  BusDaemon daemon_{"unix:tmpdir=/tmp"};
  QStringList names_;
  QThread thread_;
};

// Runs the event loop until `done` holds; false when `seconds` pass first.
inline bool waitFor(const std::function<bool()>& done, int seconds) {
  const QDeadlineTimer deadline(seconds * 1000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

// An a{sv} argument of a received call.
inline QVariantMap mapArgument(const QVariant& arg) {
  return arg.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(arg.value<QDBusArgument>())
                                         : arg.toMap();
}

// The path of the Request a portal makes for `call` (its handle_token in the a{sv} options
// at argument `optionsAt`).
inline QString requestPathOf(const QDBusMessage& call, int optionsAt) {
  const QString token = mapArgument(call.arguments().value(optionsAt))
                            .value(QStringLiteral("handle_token"))
                            .toString();
  return QString::fromStdString(
      portalRequestPath(call.service().toStdString(), token.toStdString()));
}

// The Response of the request at `path`, sent to `client` alone (as the portal does).
inline void sendResponse(QDBusConnection from, const QString& client, const QString& path,
                         uint code, const QVariantMap& results) {
  QDBusMessage signal = QDBusMessage::createTargetedSignal(
      client, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
  signal << code << results;
  from.send(signal);
}

}  // namespace zol::test
