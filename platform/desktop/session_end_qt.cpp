// Signals reach the event loop through a self-pipe: the handler only writes the signal
// number into a non-blocking pipe, a QSocketNotifier on the other end runs the notice.

#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>

#include "platform/desktop/session_end.h"

namespace zol {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// One pipe serves the whole process: the first watch makes it and later ones reuse it. Both ends
// stay -1 when pipe2 fails, and signal handling is then not installed.
int gPipe[2] = {-1, -1};
class QtSessionEnd;
QtSessionEnd* gCurrent = nullptr;  // the watch that hears the signals

extern "C" void onSignal(int signo) {
  // A signal can land between a failed call and the interrupted code's look at errno, so the value
  // is put back after write.
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(signo);
  [[maybe_unused]] const ssize_t n = write(gPipe[1], &b, 1);
  errno = saved;
}

class QtSessionEnd final : public SessionEnd {
 public:
  QtSessionEnd() {
    gCurrent = this;
    if (gPipe[0] < 0 && pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) gPipe[0] = gPipe[1] = -1;
    if (gPipe[0] >= 0) {
      notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, &context_);
      QObject::connect(notifier_, &QSocketNotifier::activated, &context_, [] {
        // Empties the pipe, so several signals waiting together give one notice.
        unsigned char b[64];
        bool any = false;
        while (read(gPipe[0], b, sizeof b) > 0) any = true;
        if (any && gCurrent) gCurrent->notify();
      });
      struct sigaction sa {};
      sa.sa_handler = onSignal;
      sigemptyset(&sa.sa_mask);
      // SA_RESETHAND puts the default action back on delivery; SA_RESTART lets interrupted system
      // calls that support it resume.
      sa.sa_flags = SA_RESTART | SA_RESETHAND;
      for (int s : kSignals) sigaction(s, &sa, nullptr);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QObject::connect(app, &QGuiApplication::commitDataRequest, &context_,
                       [this](QSessionManager&) { notifyQueued(); });
    }
  }

  void notify() {
    if (onSessionEnding) onSessionEnding();
  }

  ~QtSessionEnd() override {
    // A watch replaced by a newer one leaves the handlers alone, since they now serve the newer
    // one.
    if (gCurrent != this) return;
    gCurrent = nullptr;
    if (notifier_) {
      struct sigaction sa {};
      sa.sa_handler = SIG_DFL;
      sigemptyset(&sa.sa_mask);
      for (int s : kSignals) sigaction(s, &sa, nullptr);
    }
  }

 private:
  void notifyQueued() {
    // Queued, so the session manager's callback returns before the ending steps run.
    QMetaObject::invokeMethod(
        &context_, [this] { notify(); }, Qt::QueuedConnection);
  }

  // Receiver of the connections and parent of the notifier: destroying it ends both.
  QObject context_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace

std::unique_ptr<SessionEnd> createSessionEndWatch() { return std::make_unique<QtSessionEnd>(); }

}  // namespace zol
