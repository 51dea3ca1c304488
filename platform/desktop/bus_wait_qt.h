#pragma once
// Waiting for the desktop without stopping the program. A call to a desktop service made on
// the GUI thread waits for its reply in a local event loop, bounded in time: the tray, the
// windows and the keys go on answering meanwhile. Whatever runs during the wait may call into
// the program again (a key press, a tray click, a second request of the same kind), so a
// caller whose state must not change under it guards that state itself.
//
// The command-line client (remote_control_qt.cpp) and the portal registration made before
// any window exists (portal_qt.cpp) block instead: nothing of the program can run then.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>

namespace zol {

// A local event loop that runs until finish() is called or its bound passes.
class EventWait {
 public:
  enum class End {
    Finished,  // finish() was called
    TimedOut,  // the bound passed first
    Ended,     // the program told its event loops to quit first
  };

  // Runs the event loop until finish() (at once when it was called already), `timeoutMs`
  // (negative: no bound) or the program's quit, whichever comes first.
  End run(int timeoutMs);
  // Ends the wait; run() returns as soon as the event it is called from is handled.
  void finish();

 private:
  QEventLoop loop_;
  bool finished_ = false;
};

// The reply to `call` on `bus`, waited for in a local event loop for at most `timeoutMs`
// (see EventWait): the service's reply or error reply; an error of type QDBusError::NoReply
// when it did not answer in time, as a blocking call's (also when it leaves the bus without
// answering); an invalid message (QDBusMessage::InvalidMessage) when the program ended the
// wait first.
QDBusMessage callWithEvents(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs);

}  // namespace zol
