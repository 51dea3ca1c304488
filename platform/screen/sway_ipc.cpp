/*
 * Sends one message over sway's Unix socket and returns the answer's payload. Request and reply
 * share a frame: a 14-byte header of magic, length and type, then the payload. One deadline, set
 * before connecting, covers the connection, the sending and both reads, so slow steps share the 5
 * s instead of adding up.
 */
#include "platform/screen/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/desktop/socket_io.h"

namespace zol {
namespace {

// How long sway may take to answer.
constexpr auto kAnswerTime = std::chrono::seconds(5);

const char* const kIpcSilentText =
    "アクティブウィンドウを取り込めません。\n"
    "sway が 5 秒以内にウィンドウの一覧を返しませんでした。"
    "しばらく待ってから、もう一度お試しください。";

// Closes the socket on each way out of askSway, return or throw; the -1 of a failed socket() is
// skipped.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

constexpr char kIpcMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// A tree larger than this is not sway's answer.
constexpr std::uint32_t kLargestReply = 64u << 20;

}  // namespace

std::optional<std::string> askSway(std::uint32_t type) {
  const char* path = std::getenv("SWAYSOCK");
  if (!path || !*path) return std::nullopt;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path of exactly this size is refused too, since strcpy also writes the ending zero.
  if (std::strlen(path) >= sizeof addr.sun_path) return std::nullopt;
  std::strcpy(addr.sun_path, path);
  FdCloser sock{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (sock.fd < 0) return std::nullopt;
  const SocketDeadline deadline = std::chrono::steady_clock::now() + kAnswerTime;
  if (connect(sock.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return std::nullopt;  // no sway there
    if (!waitSocket(sock.fd, POLLOUT, deadline)) throw std::runtime_error(kIpcSilentText);
  }
  // Only sway running as this user is asked about our windows.
  ucred peer{};
  socklen_t peerSize = sizeof peer;
  if (getsockopt(sock.fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != getuid())
    return std::nullopt;

  char header[14];
  std::memcpy(header, kIpcMagic, 6);
  // Length 0, then the type, in this machine's byte order: bytes 6 to 13 of the header.
  const std::uint32_t request[2] = {0, type};
  std::memcpy(header + 6, request, sizeof request);
  if (!sendAll(sock.fd, header, sizeof header, deadline).empty() ||
      !readExactly(sock.fd, header, sizeof header, deadline).empty())
    throw std::runtime_error(kIpcSilentText);
  std::uint32_t reply[2];
  std::memcpy(reply, header + 6, sizeof reply);
  // The length is checked before a string is sized by it: exactly 64 MiB passes, one byte more
  // gives nullopt.
  if (std::memcmp(header, kIpcMagic, 6) != 0 || reply[1] != type || reply[0] > kLargestReply)
    return std::nullopt;
  std::string payload(reply[0], '\0');
  if (!readExactly(sock.fd, payload.data(), reply[0], deadline).empty())
    throw std::runtime_error(kIpcSilentText);
  return payload;
}

}  // namespace zol
