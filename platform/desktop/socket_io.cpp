/*
 * Moves whole buffers over a socket by looping over partial transfers, with poll waiting out the
 * gaps until one fixed deadline. Sending tries first and waits only when the socket is full, while
 * reading polls before each recv. After a failure part of the data may already have been
 * transferred, and the count is not reported.
 */
#include "platform/desktop/socket_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zol {

const char* const kSocketNoAnswer = "no answer in time";
const char* const kSocketClosed = "the peer closed the connection";

namespace {

// Milliseconds left until `deadline`, at least 0.
int remainingMs(SocketDeadline deadline) {
  // The cast drops fractions: 0.9 ms left counts as 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool waitSocket(int fd, short events, SocketDeadline deadline) {
  for (;;) {
    const int left = remainingMs(deadline);
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, left);
    // Also true for POLLERR or POLLHUP; the caller's next send then reports the actual error.
    if (n > 0) return true;
    // After an interrupting signal the loop recomputes the time left, so signals cannot extend the
    // wait.
    if (n == 0 || errno != EINTR) return false;
  }
}

std::string sendAll(int fd, const void* data, std::size_t size, SocketDeadline deadline) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitSocket(fd, POLLOUT, deadline)) return kSocketNoAnswer;
    } else {
      return n < 0 ? std::strerror(errno) : kSocketClosed;
    }
  }
  return {};
}

std::string readExactly(int fd, void* out, std::size_t size, SocketDeadline deadline) {
  auto* p = static_cast<std::uint8_t*>(out);
  while (size > 0) {
    pollfd wait{fd, POLLIN, 0};
    // Past the deadline this polls with 0, so bytes that have already arrived are still read.
    const int ready = ::poll(&wait, 1, remainingMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return kSocketNoAnswer;
    if (ready < 0) return std::strerror(errno);
    const ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) return std::strerror(errno);
    if (n == 0) return kSocketClosed;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace zol
