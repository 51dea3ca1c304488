// Messages from the session bus as the toolkit-free bus client reads them: any process on
// the bus may send us a signal, and the bus itself passes on what a destination answers.
// The input is what comes over the socket after the login: one message laid out by its
// first 16 bytes, read and parsed as the client does. Nothing may crash or read outside
// the message, and a parse must not depend on anything but the message's bytes.

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "platform/desktop/session_bus_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  std::size_t headerEnd = 0, total = 0;
  if (!zol::busMessageSize(data, headerEnd, total).empty()) return 0;
  FUZZ_CHECK(headerEnd >= 16 && headerEnd % 8 == 0 && total >= headerEnd, "message layout");
  if (total > size) return 0;  // the client would wait for the rest
  const std::vector<std::uint8_t> message(data, data + total);

  zol::BusAnswer first;
  const bool read = zol::parseBusAnswer(message, headerEnd, first);
  zol::BusAnswer again;
  FUZZ_CHECK(zol::parseBusAnswer(message, headerEnd, again) == read, "the same message twice");
  if (read) {
    FUZZ_CHECK(first.type == again.type && first.hasReplySerial == again.hasReplySerial &&
                   first.replySerial == again.replySerial && first.errorName == again.errorName &&
                   first.firstString == again.firstString,
               "the same answer twice");
    FUZZ_CHECK(first.errorName.size() < total && first.firstString.size() < total,
               "strings come from inside the message");
  }
  return 0;
}
