/*
 * Makes one argument-less D-Bus method call by hand over a unix socket, and works out which
 * session bus address to use. callBusMethod drives it: the address becomes a sockaddr, a text
 * login follows, then the Hello and the call go out as binary messages built by methodCall, and
 * answers are read until one matches the call's serial. Each answer is read in two steps, since
 * busMessageSize must size it from its first 16 bytes before parseBusAnswer can look inside. One
 * deadline, fixed at the start, is handed to every read and write. Helpers report failure as a
 * non-empty reason string, which callBusMethod turns into an outcome.
 */
#include "platform/desktop/session_bus_call.h"

#include "platform/desktop/socket_io.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zol {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kMethodCall = 1;
constexpr std::uint8_t kMethodReturn = 2;
constexpr std::uint8_t kError = 3;
constexpr std::uint8_t kNoAutoStart = 0x2;
// Applied to the body and to the header fields separately, so a whole message may reach about
// twice this size.
constexpr std::uint32_t kLargestMessage = 1u << 20;  // answers to our calls are tiny

// Owns the descriptor, so each early return in callBusMethod closes it. Copying is deleted because
// two owners would close the same number twice. A negative descriptor from a failed socket call is
// held but not closed.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `size` bytes before `deadline`; "" or why not.
std::string readBus(int fd, std::uint8_t* out, std::size_t size, Clock::time_point deadline) {
  const std::string why = readExactly(fd, out, size, deadline);
  // Only the closed case is reworded. Other reasons pass through unchanged, because callBusMethod
  // compares against kSocketNoAnswer to recognise a timeout.
  return why == kSocketClosed ? "the bus closed the connection" : why;
}

// A line of the login dialogue, up to "\r\n".
std::string readLine(int fd, std::string& line, Clock::time_point deadline) {
  line.clear();
  while (line.size() < 512) {
    // Reading one byte at a time stops exactly after the line end, so nothing that follows the
    // line is swallowed. The line keeps its "\r\n", and 512 bytes without one end the login.
    std::uint8_t c = 0;
    const std::string why = readBus(fd, &c, 1, deadline);
    if (!why.empty()) return why;
    line += static_cast<char>(c);
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return {};
  }
  return "login answer too long";
}

// Undoes the percent escapes of an address value, so "%20" becomes a space. A '%' with fewer than
// two characters after it is kept as it stands.
std::string unescapeAddressValue(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      out += static_cast<char>(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The first unix socket of an address list: its sockaddr, or false.
bool unixSocketOf(const std::string& addresses, sockaddr_un& sa, socklen_t& length) {
  std::size_t start = 0;
  while (start <= addresses.size()) {
    // With no further ';', find gives npos and min turns it into the list's end; start then
    // becomes size + 1, which ends the loop. The key=value loop below relies on the same step with
    // ','.
    const std::size_t end = std::min(addresses.find(';', start), addresses.size());
    const std::string one = addresses.substr(start, end - start);
    start = end + 1;
    if (one.compare(0, 5, "unix:") != 0) continue;
    std::string path;
    bool abstract = false;
    std::size_t at = 5;
    while (at <= one.size()) {
      const std::size_t comma = std::min(one.find(',', at), one.size());
      const std::string pair = one.substr(at, comma - at);
      at = comma + 1;
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = pair.substr(0, eq);
      if (key == "path" || key == "abstract") {
        path = unescapeAddressValue(pair.substr(eq + 1));
        abstract = key == "abstract";
      }
    }
    // Both kinds need one byte besides the name: a path its closing NUL, an abstract name its
    // leading NUL. An entry that is too long or has neither key is passed over for the next one in
    // the list.
    if (path.empty() || path.size() + 1 > sizeof sa.sun_path) continue;
    std::memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(sa.sun_path + offset, path.data(), path.size());
    // An abstract name is delimited by this length and not by a NUL, so the length must be exact.
    // For a 10-byte name both kinds come to the offset of sun_path plus 11: the abstract one
    // counts its leading NUL, the path its closing one.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                    (abstract ? 0 : 1));
    return true;
  }
  return false;
}

// Little-endian message writing with the bus's alignment rules.
class Writer {
 public:
  // Padding is counted from the start of out_, so a Writer must hold a single message that begins
  // at offset 0.
  void align(std::size_t n) {
    while (out_.size() % n) out_.push_back(0);
  }
  void byte(std::uint8_t v) { out_.push_back(v); }
  void u32(std::uint32_t v) {
    align(4);
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // The length in front leaves out the closing NUL, which is still written.
  void putString(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
    out_.push_back(0);
  }
  // Unlike a string, a signature has a one-byte length and therefore needs no alignment.
  void signature(const char* s) {
    out_.push_back(static_cast<std::uint8_t>(std::strlen(s)));
    out_.insert(out_.end(), s, s + std::strlen(s) + 1);
  }
  // A header field: (code, variant of type `type` holding `value`).
  void field(std::uint8_t code, const char* type, const std::string& value) {
    // Each header field is a struct, and the protocol starts structs on a multiple of 8.
    align(8);
    byte(code);
    signature(type);
    putString(value);
  }
  Bytes& bytes() { return out_; }

 private:
  Bytes out_;
};

// Builds a complete call without a body. The receiver matches answers by `serial`, so it must
// differ between messages on one connection and must not be 0.
Bytes methodCall(std::uint32_t serial, std::uint8_t flags, const std::string& destination,
                 const std::string& path, const std::string& interface, const std::string& member) {
  Writer w;
  // 'l' declares little-endian, which is the order Writer::u32 produces on any host.
  w.byte('l');
  w.byte(kMethodCall);
  w.byte(flags);
  w.byte(1);
  w.u32(0);  // no body
  w.u32(serial);
  w.u32(0);                                              // field array length, set below
  const std::size_t fieldsStart = w.bytes().size() + 4;  // after padding to 8 (16 is aligned)
  w.field(1, "o", path);
  w.field(2, "s", interface);
  w.field(3, "s", member);
  w.field(6, "s", destination);
  Bytes& b = w.bytes();
  // The field array starts at offset 16, and its length is taken before the final padding, which
  // the protocol does not count. For the Hello message the fields end at byte 125, so the length
  // is 109 and the align below brings the message to 128 bytes.
  const auto fieldsLength = static_cast<std::uint32_t>(b.size() - (fieldsStart - 4));
  for (int i = 0; i < 4; ++i)
    b[12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(fieldsLength >> (8 * i));
  w.align(8);
  return b;
}

// Bounds-checked reading of one message in either byte order. It keeps a reference, so the bytes
// must outlive it. The checks subtract at_ from the size, which holds only while at_ is not past
// the end; seek does not check this, so callers must pass an offset inside the message.
class Reader {
 public:
  Reader(const Bytes& b, bool little) : b_(b), little_(little) {}
  bool align(std::size_t n) {
    while (at_ % n) {
      if (at_ >= b_.size()) return false;
      ++at_;
    }
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (!align(4) || b_.size() - at_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      // Picks the bytes from least to most significant: offsets 0 to 3 for little-endian, 3 to 0
      // for big-endian.
      const std::uint32_t byte = b_[at_ + static_cast<std::size_t>(little_ ? i : 3 - i)];
      v |= byte << (8 * i);
    }
    at_ += 4;
    return true;
  }
  bool byte(std::uint8_t& v) {
    if (at_ >= b_.size()) return false;
    v = b_[at_++];
    return true;
  }
  bool str(std::string& s) {
    std::uint32_t n = 0;
    // The sum is done in size_t, so a length of 0xFFFFFFFF cannot wrap to 0 and pass the check.
    if (!u32(n) || b_.size() - at_ < static_cast<std::size_t>(n) + 1) return false;
    s.assign(reinterpret_cast<const char*>(b_.data() + at_), n);
    at_ += n + 1;
    return true;
  }
  bool sig(std::string& s) {
    std::uint8_t n = 0;
    if (!byte(n) || b_.size() - at_ < static_cast<std::size_t>(n) + 1) return false;
    s.assign(reinterpret_cast<const char*>(b_.data() + at_), n);
    at_ += n + 1;
    return true;
  }
  std::size_t at() const { return at_; }
  void seek(std::size_t at) { at_ = at; }

 private:
  const Bytes& b_;
  bool little_;
  std::size_t at_ = 0;
};

}  // namespace

// `message` must not be empty and `answer` should be fresh, because fields absent from the message
// leave their members untouched.
bool parseBusAnswer(const Bytes& message, std::size_t headerEnd, BusAnswer& answer) {
  Reader r(message, message[0] == 'l');
  r.seek(1);
  std::uint8_t flags = 0, version = 0;
  std::uint32_t bodyLength = 0, serial = 0, fieldsLength = 0;
  if (!r.byte(answer.type) || !r.byte(flags) || !r.byte(version) || !r.u32(bodyLength) ||
      !r.u32(serial) || !r.u32(fieldsLength))
    return false;
  // This end comes from the message itself. If it lies beyond the actual bytes, the reads in the
  // loop run out and the parse fails.
  const std::size_t fieldsEnd = 16 + fieldsLength;
  std::string signature;
  while (r.at() < fieldsEnd) {
    std::uint8_t code = 0;
    std::string type;
    if (!r.align(8) || r.at() >= fieldsEnd) break;
    if (!r.byte(code) || !r.sig(type)) return false;
    if (type == "u") {
      std::uint32_t v = 0;
      if (!r.u32(v)) return false;
      if (code == 5) {
        answer.replySerial = v;
        answer.hasReplySerial = true;
      }
    } else if (type == "s" || type == "o") {
      std::string v;
      if (!r.str(v)) return false;
      // Other string fields, such as the sender, are still read in full, since that is what moves
      // the reader on to the next field.
      if (code == 4) answer.errorName = v;
    } else if (type == "g") {
      if (!r.sig(signature)) return false;
    } else {
      return false;  // no other field types exist in messages to us
    }
  }
  if (!signature.empty() && signature[0] == 's') {
    // The body starts after the header's padding. A first string that cannot be read leaves
    // firstString empty and does not fail the parse, as it only serves as error text.
    r.seek(headerEnd);
    r.str(answer.firstString);
  }
  return true;
}

// `head` must hold at least 16 bytes. The size checks come before readMessage allocates, so a wild
// length is refused and not turned into a huge buffer.
std::string busMessageSize(const std::uint8_t* head, std::size_t& headerEnd, std::size_t& total) {
  const bool little = head[0] == 'l';
  if (!little && head[0] != 'B') return "not a bus message";
  const auto u32At = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(head[at + static_cast<std::size_t>(little ? i : 3 - i)])
           << (8 * i);
    return v;
  };
  const std::uint32_t bodyLength = u32At(4);
  const std::uint32_t fieldsLength = u32At(12);
  if (bodyLength > kLargestMessage || fieldsLength > kLargestMessage) return "answer too large";
  // Rounds up to a multiple of 8: with 109 bytes of fields, 16 + 109 + 7 = 132, which is cut to
  // 128.
  headerEnd = (16 + static_cast<std::size_t>(fieldsLength) + 7) & ~static_cast<std::size_t>(7);
  total = headerEnd + bodyLength;
  return {};
}

namespace {

// Reads one message before `deadline`.
std::string readMessage(int fd, Bytes& message, std::size_t& headerEnd,
                        Clock::time_point deadline) {
  message.assign(16, 0);
  std::string why = readBus(fd, message.data(), 16, deadline);
  if (!why.empty()) return why;
  std::size_t total = 0;
  why = busMessageSize(message.data(), headerEnd, total);
  if (!why.empty()) return why;
  // The total is never below 16, so the subtraction in the next read cannot wrap. resize keeps the
  // head already read, and parseBusAnswer gets the message from its first byte.
  message.resize(total);
  return readBus(fd, message.data() + 16, total - 16, deadline);
}

std::string hexOf(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: a byte above 127 held in a signed char would shift to a negative
  // index.
  for (const unsigned char c : s) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

BusCallResult result(BusCallResult::Outcome outcome, std::string detail) {
  BusCallResult r;
  r.outcome = outcome;
  r.detail = std::move(detail);
  return r;
}

}  // namespace

std::string sessionBusAddress() {
  const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A variable that is set but empty counts as unset, here and for the runtime directory.
  if (env && *env) return env;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  std::string escaped;
  for (const unsigned char c : socket) {
    // Characters outside this set are escaped so that a ',' or ';' in the directory name is not
    // taken for a separator when the address is split again.
    if (std::isalnum(c) || std::strchr("-_/.\\*", c)) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += hexOf(std::string(1, static_cast<char>(c)));
    }
  }
  return "unix:path=" + escaped;
}

BusCallResult callBusMethod(const std::string& address, const BusMethod& method, int timeoutMs) {
  using Outcome = BusCallResult::Outcome;
  // Fixed once for the login and all answers, so a run of unrelated messages cannot prolong the
  // wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  sockaddr_un sa{};
  socklen_t length = 0;
  if (address.empty()) return result(Outcome::NotSent, "no session bus");
  if (!unixSocketOf(address, sa, length))
    return result(Outcome::NotSent, "no unix socket in " + address);
  const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) return result(Outcome::NotSent, std::strerror(errno));
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&sa), length) != 0)
    return result(Outcome::NotSent,
                  std::string("no session bus at ") + address + ": " + std::strerror(errno));

  // Login as our own user; the bus checks it against the socket's peer credentials.
  const std::string login =
      std::string(1, '\0') + "AUTH EXTERNAL " + hexOf(std::to_string(::geteuid())) + "\r\n";
  if (!sendAll(socket.fd(), login.data(), login.size(), deadline).empty())
    return result(Outcome::NotSent, "the bus closed the connection");
  std::string line;
  std::string why = readLine(socket.fd(), line, deadline);
  if (!why.empty()) return result(Outcome::NotSent, why);
  if (line.compare(0, 3, "OK ") != 0) return result(Outcome::NotSent, "the bus refused the login");

  // BEGIN, Hello (a bus wants it first) and the call in one write.
  const std::uint32_t callSerial = 2;
  // The wire flag is the negative of the option: starting the destination is the bus's default and
  // has to be switched off.
  const std::uint8_t flags = method.autoStart ? 0 : kNoAutoStart;
  Bytes out = {'B', 'E', 'G', 'I', 'N', '\r', '\n'};
  const Bytes hello = methodCall(1, 0, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "Hello");
  const Bytes call = methodCall(callSerial, flags, method.destination, method.path,
                                method.interface, method.member);
  out.insert(out.end(), hello.begin(), hello.end());
  out.insert(out.end(), call.begin(), call.end());
  if (!sendAll(socket.fd(), out.data(), out.size(), deadline).empty())
    return result(Outcome::NotSent, "the bus closed the connection");

  // Messages before the wanted answer are skipped: signals and the reply to Hello. Only an answer
  // to the call's own serial, or a failure, ends the loop.
  for (;;) {
    Bytes message;
    std::size_t headerEnd = 0;
    why = readMessage(socket.fd(), message, headerEnd, deadline);
    // From here on a timeout is Failed and not NotSent: the call has gone out and may have been
    // carried out, so a caller must not take it as undelivered.
    if (why == kSocketNoAnswer)
      return result(Outcome::Failed, "org.freedesktop.DBus.Error.NoReply: no answer within " +
                                         std::to_string(timeoutMs / 1000) + " s");
    if (!why.empty()) return result(Outcome::Failed, why);
    BusAnswer answer;
    if (!parseBusAnswer(message, headerEnd, answer))
      return result(Outcome::Failed, "unreadable answer from the bus");
    if (!answer.hasReplySerial) continue;  // signals, such as NameAcquired
    // Serial 1 is the Hello. An error to it means the connection was never admitted to the bus, so
    // the call counts as not sent.
    if (answer.replySerial == 1) {
      if (answer.type == kError)
        return result(Outcome::NotSent, answer.errorName + ": " + answer.firstString);
      continue;
    }
    if (answer.replySerial != callSerial) continue;
    if (answer.type == kMethodReturn) return result(Outcome::Returned, {});
    if (answer.type != kError) return result(Outcome::Failed, "unexpected answer from the bus");
    if (answer.errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        answer.errorName == "org.freedesktop.DBus.Error.NameHasNoOwner")
      return result(Outcome::NoOwner, answer.firstString);
    return result(Outcome::Failed, answer.errorName + ": " + answer.firstString);
  }
}

}  // namespace zol
