#pragma once
// One method call on the session bus without any toolkit: a few hundred microseconds from a
// process start, where a toolkit's bus library needs its whole library stack first. It knows
// the unix socket addresses and no arguments; anything else is left to the toolkit's client
// (NotSent). No Qt in this header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zol {

struct BusMethod {
  std::string destination;
  std::string path;
  std::string interface;
  std::string member;
  bool autoStart = false;  // may the bus start the destination's program for the call
};

struct BusCallResult {
  enum class Outcome {
    Returned,  // the destination answered the call
    NoOwner,   // the bus said nobody owns the destination; the call reached nobody
    NotSent,   // no bus, an address kind this client does not speak, or the connection or
               // login failed: nothing was delivered
    Failed,    // an error answer, no answer in time, or the connection broke after sending
  };
  Outcome outcome = Outcome::NotSent;
  std::string detail;  // why, when not Returned
};

// The bus address: $DBUS_SESSION_BUS_ADDRESS, else "unix:path=$XDG_RUNTIME_DIR/bus" when that
// socket exists, else empty.
std::string sessionBusAddress();

// Calls `method` (no arguments) over the bus at `address` and waits up to `timeoutMs` for
// its answer.
BusCallResult callBusMethod(const std::string& address, const BusMethod& method, int timeoutMs);

// The reading of what the bus sends, apart for its tests.

// The parts of a message from the bus this client looks at.
struct BusAnswer {
  std::uint8_t type = 0;
  std::uint32_t replySerial = 0;
  bool hasReplySerial = false;
  std::string errorName;
  std::string firstString;  // the body's first argument, when it is a string
};

// A message's layout from its first 16 bytes (`head`): where its header ends, padded to 8,
// and its whole size. "" or why it is no message this client reads.
std::string busMessageSize(const std::uint8_t* head, std::size_t& headerEnd, std::size_t& total);

// Parses one whole message laid out as busMessageSize says; false when it is not well-formed
// where this client looks.
bool parseBusAnswer(const std::vector<std::uint8_t>& message, std::size_t headerEnd,
                    BusAnswer& answer);

}  // namespace zol
