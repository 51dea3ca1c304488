#pragma once
// One method call on the session bus without any toolkit: a few hundred microseconds from a
// process start, where a toolkit's bus library needs its whole library stack first. It knows
// the unix socket addresses and no arguments; anything else is left to the toolkit's client
// (NotSent). No Qt in this header.

#include <string>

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

}  // namespace zol
