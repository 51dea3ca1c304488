#pragma once
// Whole reads and writes on a stream socket that end at a deadline, for the clients that
// speak to desktop sockets without a toolkit (the session bus, sway's IPC). The socket may
// be blocking or not. No Qt in this header.

#include <chrono>
#include <cstddef>
#include <string>

namespace zol {

using SocketDeadline = std::chrono::steady_clock::time_point;

// The reasons the calls below give when the deadline passed first, and when the other end
// closed the connection.
extern const char* const kSocketNoAnswer;
extern const char* const kSocketClosed;

// Waits until `fd` is ready for `events` (poll's); false when the deadline passes first or
// poll fails.
bool waitSocket(int fd, short events, SocketDeadline deadline);

// Sends all `size` bytes (no SIGPIPE on a closed peer): "" once sent, else why not. The
// deadline bounds the waits of a non-blocking socket; a blocking one waits in send itself,
// which a peer that reads returns from at once.
std::string sendAll(int fd, const void* data, std::size_t size, SocketDeadline deadline);

// Reads exactly `size` bytes: "" once read, else why not (kSocketNoAnswer at the
// deadline, kSocketClosed at the end of the stream).
std::string readExactly(int fd, void* out, std::size_t size, SocketDeadline deadline);

}  // namespace zol
