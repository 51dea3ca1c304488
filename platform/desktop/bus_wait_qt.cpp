/*
 * Makes an asynchronous D-Bus call behave like one that returns its reply, by running a local
 * event loop until the reply or a time bound. finish() sets a flag and leaves the loop, and run()
 * reads that flag to tell why the loop ended. callWithEvents() ties the reply watcher to finish()
 * and turns each outcome into a message.
 */
#include "platform/desktop/bus_wait_qt.h"

#include <QDBusError>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QTimer>

namespace zol {

EventWait::End EventWait::run(int timeoutMs) {
  // A finish() made before exec() has no running loop to leave; without this check the wait would
  // start and miss it.
  if (finished_) return End::Finished;
  bool timedOut = false;
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, &loop_, [this, &timedOut] {
    timedOut = true;
    loop_.exit(0);
  });
  if (timeoutMs >= 0) bound.start(timeoutMs);
  loop_.exec();
  // Tested before timedOut, so a reply that arrives together with the bound still counts.
  if (finished_) return End::Finished;
  return timedOut ? End::TimedOut : End::Ended;
}

void EventWait::finish() {
  finished_ = true;
  loop_.exit(0);
}

QDBusMessage callWithEvents(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs) {
  // The bus's own bound comes later: the reply in time, or our bound, decides.
  QDBusPendingCall pending = bus.asyncCall(call, timeoutMs + 1000);
  QDBusPendingCallWatcher watcher(pending);
  EventWait wait;
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&wait] { wait.finish(); });
  if (pending.isFinished()) wait.finish();
  switch (wait.run(timeoutMs)) {
    case EventWait::End::Finished:
      return pending.reply();
    case EventWait::End::TimedOut:
      return QDBusMessage::createError(QDBusError::NoReply,
                                       QStringLiteral("no reply within %1 ms").arg(timeoutMs));
    case EventWait::End::Ended:
      break;
  }
  return QDBusMessage();
}

}  // namespace zol
