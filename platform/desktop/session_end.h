#pragma once
// The end of the user's session, as the program has to see it. No Qt in this header.

#include <functional>
#include <memory>

namespace zol {

class SessionEnd {
 public:
  virtual ~SessionEnd() = default;
  // The session is ending: the session manager asked to save data before logging out
  // (QGuiApplication::commitDataRequest), or the process got SIGTERM, SIGHUP or SIGINT.
  // Called on the GUI thread from the event loop (never inside a signal handler); the
  // program should run its normal ending steps and leave the event loop.
  std::function<void()> onSessionEnding;
};

// Starts watching. Signals go to the newest watch alive (one per process is the use). A second
// signal of the same kind after the first has been noticed ends the process at once
// (the default action), so a program that hangs while ending can still be stopped.
// Destroying the watch restores the default actions. Needs the QGuiApplication.
std::unique_ptr<SessionEnd> createSessionEndWatch();

}  // namespace zol
