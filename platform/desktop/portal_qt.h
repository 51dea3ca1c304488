#pragma once
// Requests to the desktop portal (org.freedesktop.portal.Desktop), one implementation for
// every portal call (Screenshot, GlobalShortcuts, ...). A portal method answers with a
// Request object whose Response signal carries the result; its path follows from our unique
// bus name and the handle_token we pass (portal_path.h), so the signal is subscribed before
// the call and a fast backend cannot answer into the void. Only the peer that owns the
// portal's bus name when the answer comes is heard. The wait is bounded: a request that got
// no Response in time is closed (a dialog the portal shows goes away) and ends as timed out.
// A portal that leaves the bus (it ended, or was restarted) ends every request it had at
// once; a portal that takes the name anew is told the program's id again.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace zol {

inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The program's id: the name of its desktop entry (jp.zol.ScreenShot.desktop), the
// application's desktop file name, and what the desktop keeps its answers under.
inline const QString kAppId = QStringLiteral("jp.zol.ScreenShot");

// The connection every portal call of the program goes through: a connection of its own to
// the session bus (Qt's may have asked the portal things before), registered at its first
// use (registerWithPortal). Needs the QCoreApplication.
QDBusConnection portalBus();

// Tells the portal that the calls on `bus` come from the program of kAppId
// (org.freedesktop.host.portal.Registry.Register), once per connection and before any other
// call on it: the portal allows it only as a connection's first call, and only for an
// installed desktop entry. The registry is young and may go away again: where it is missing,
// or refuses, the portal goes on knowing the program as any program outside a sandbox (app
// id ""). At most 5 s (the call may start the portal). Whether the portal took it.
bool registerWithPortal(QDBusConnection bus);

// The id the portal knows the calls on `bus` by: kAppId once registered there, else "".
QString portalAppId(const QDBusConnection& bus);

// Runs `then` (while `context` lives) each time another portal takes the portal's name on
// `bus` after one left it (a portal restarted), once the program's id is registered with the
// new one: what the program had set up with the old portal (a shortcut session) is gone.
// registerWithPortal(bus) must have been called once before.
void whenPortalReturns(QDBusConnection bus, QObject* context, std::function<void()> then);

// The code of a request that got no Response: the call failed, the bound ran out, or the
// program ended the wait.
inline constexpr unsigned kPortalNoAnswer = 1000;

// How a portal request ended.
struct PortalAnswer {
  // The Response's code (0 done, 1 cancelled by the user, 2 ended otherwise), or
  // kPortalNoAnswer.
  unsigned code = kPortalNoAnswer;
  QVariantMap results;
  QDBusError callError;     // valid when the method call itself failed
  bool timedOut = false;    // no Response came within the bound
  bool portalGone = false;  // the portal that was asked left the bus before it answered
};

class PortalRequest : public QObject, protected QDBusContext {
  Q_OBJECT
 public:
  // Calls `method` of `interface` with `args`; the last argument must be the a{sv} options,
  // into which the handle_token is put. `done` runs once, from the event loop, unless
  // `context` is destroyed first. `timeoutMs` bounds the wait for the Response.
  static void start(QDBusConnection bus, const QString& interface, const QString& method,
                    QVariantList args, int timeoutMs, QObject* context,
                    std::function<void(const PortalAnswer&)> done);

  // The same, waited for in a local event loop (the tray and the windows stay responsive).
  // When the program ends the wait first (its event loops told to quit), the answer has
  // kPortalNoAnswer with neither a call error nor a timeout.
  static PortalAnswer run(QDBusConnection bus, const QString& interface, const QString& method,
                          QVariantList args, int timeoutMs);

 private slots:
  void onResponse(uint code, const QVariantMap& results);

 private:
  PortalRequest(QDBusConnection bus, QObject* context,
                std::function<void(const PortalAnswer&)> done);
  // Hears the Response on `path` instead of the path heard so far (none: stops hearing).
  // False when nothing is heard now.
  bool listen(const QString& path);
  void finish(const PortalAnswer& answer);

  QDBusConnection bus_;
  QString path_;
  std::function<void(const PortalAnswer&)> done_;
  bool finished_ = false;
};

// A token for handle_token / session_handle_token: letters, digits and '_' only.
QString newPortalToken(const char* prefix);

}  // namespace zol
