#pragma once
// Requests to the desktop portal (org.freedesktop.portal.Desktop). A portal method answers
// with a Request object whose Response signal carries the result; its path follows from our
// unique bus name and the handle_token we pass, so the signal is subscribed before the call
// and a fast backend cannot answer into the void. Only the portal's own bus name is heard.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace zol {

inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// How a portal request ended: the portal's response code (0 done, 1 cancelled by the user,
// 2 ended otherwise), or kPortalNoAnswer when the call failed or no Response came in time.
inline constexpr unsigned kPortalNoAnswer = 1000;

struct PortalAnswer {
  unsigned code = kPortalNoAnswer;
  QVariantMap results;
  QString error;  // the D-Bus error name of a failed call, or "timeout"
};

class PortalRequest : public QObject {
  Q_OBJECT
 public:
  // Calls `method` of `interface` with `args`; the last argument must be the a{sv} options,
  // into which the handle_token is put. `done` runs once, from the event loop, unless
  // `context` is destroyed first. `timeoutMs` bounds the wait for the Response.
  static void start(QDBusConnection bus, const QString& interface, const QString& method,
                    QVariantList args, int timeoutMs, QObject* context,
                    std::function<void(const PortalAnswer&)> done);

 private slots:
  void onResponse(uint code, const QVariantMap& results);

 private:
  PortalRequest(QDBusConnection bus, QObject* context, std::function<void(const PortalAnswer&)> done);
  void finish(const PortalAnswer& answer);

  QDBusConnection bus_;
  QString path_;
  std::function<void(const PortalAnswer&)> done_;
  bool finished_ = false;
};

// A token for handle_token / session_handle_token: letters, digits and '_' only.
QString newPortalToken(const char* prefix);

}  // namespace zol
