#include "platform/clipboard/clipboard_transfer_qt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace zol {
namespace {

constexpr int kStalledReaderMs = 30000;

// write() that cannot kill the program with SIGPIPE when the reader went away: the signal
// is blocked on this thread around the call and a SIGPIPE it raised is taken back.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe, old, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  const ssize_t n = write(fd, data, size);
  const int error = errno;
  if (n < 0 && error == EPIPE && !wasPending) {
    const timespec now{0, 0};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return n;
}

}  // namespace

ClipboardTransfer::ClipboardTransfer(int fd, std::shared_ptr<const ClipboardPicture::Png> data,
                                     QObject* parent)
    : QObject(parent),
      fd_(fd),
      data_(std::move(data)),
      writable_(fd, QSocketNotifier::Write, this) {
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  connect(&writable_, &QSocketNotifier::activated, this, &ClipboardTransfer::pump);
  stalled_.setSingleShot(true);
  stalled_.setInterval(kStalledReaderMs);
  connect(&stalled_, &QTimer::timeout, this, &ClipboardTransfer::finish);
  stalled_.start();
  pump();
}

ClipboardTransfer::~ClipboardTransfer() {
  if (fd_ >= 0) close(fd_);
}

void ClipboardTransfer::pump() {
  while (sent_ < data_->size()) {
    const ssize_t n = writeWithoutSigpipe(fd_, reinterpret_cast<const char*>(data_->data()) + sent_,
                                          data_->size() - sent_);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
      stalled_.start();
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;  // the notifier says when the pipe has room again
    } else {
      break;  // the reader went away
    }
  }
  finish();
}

void ClipboardTransfer::finish() {
  writable_.setEnabled(false);
  stalled_.stop();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  deleteLater();
}

}  // namespace zol
