// The toolkit-free bus client against a real bus daemon of the test's own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/desktop/session_bus_call.h"
#include "tests/unit/bus_daemon.h"
#include "test_support.h"

using zol::BusCallResult;
using zol::BusMethod;
using Outcome = zol::BusCallResult::Outcome;
using zol::test::BusDaemon;

namespace {

// Asks the bus daemon itself, so the call is answered without any other service on the bus. The
// final false means that the bus may not start a program to own the name.
const BusMethod kBusId{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "GetId", false};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied before the change, because the pointer from getenv may not survive a
  // setenv. A null value removes the variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // A variable that was unset before is removed again, not left behind with an empty value.
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace

// What each kind of answer from a real bus becomes.
TEST(SessionBusCall, AnswersOfARealBus) {
  zol::test::TempDir dir;
  // Declared after dir and so destroyed before it, while the folder with its socket is still
  // there.
  const BusDaemon bus("unix:path=" + dir.file("bus"));
  ASSERT_FALSE(bus.address().empty());

  struct Case {
    const char* what;
    BusMethod method;
    Outcome expected;
    // Searched for within the result's detail and not compared whole, so other words may stand
    // around the error name.
    const char* detail;
  };
  const Case kCases[] = {
      {"a method that answers", kBusId, Outcome::Returned, ""},
      {"a name nobody owns",
       {"jp.zol.ScreenShot", "/jp/zol/ScreenShot", "jp.zol.ScreenShot", "CaptureDesktop", false},
       Outcome::NoOwner,
       ""},
      {"a name nobody owns, the bus may start it (it knows no such program)",
       {"jp.zol.ScreenShot", "/jp/zol/ScreenShot", "jp.zol.ScreenShot", "Quit", true},
       Outcome::NoOwner,
       ""},
      {"an error answer",
       {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NoSuchMethod",
        false},
       Outcome::Failed,
       "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  for (const Case& c : kCases) {
    const BusCallResult got = zol::callBusMethod(bus.address(), c.method, 5000);
    EXPECT_EQ(got.outcome, c.expected) << c.what << ": " << got.detail;
    EXPECT_NE(got.detail.find(c.detail), std::string::npos) << c.what << ": " << got.detail;
  }
}

// Addresses: escaped socket paths, abstract sockets, lists; kinds this client does not speak
// and missing sockets deliver nothing.
TEST(SessionBusCall, AddressesItCanAndCannotUse) {
  zol::test::TempDir dir;
  // The name as it is on disk. The address below writes the space as %20 and the percent sign as
  // %25, and the client has to decode both to find the socket.
  const std::string spaced = dir.file("a b%c");
  const BusDaemon pathBus("unix:path=" + dir.path() + "/a%20b%25c");
  // Abstract socket names are not files in dir but are shared with other processes, so the process
  // id keeps test runs side by side from colliding.
  const BusDaemon abstractBus("unix:abstract=/zol-test-bus-" + std::to_string(::getpid()));
  ASSERT_FALSE(pathBus.address().empty());
  ASSERT_FALSE(abstractBus.address().empty());
  ASSERT_TRUE(zol::test::exists(spaced));

  struct Case {
    std::string address;
    Outcome expected;
  };
  // The tcp address alone gives NotSent, so when it stands first in a list the Returned must come
  // from the address after the semicolon: an unusable entry is passed over and does not end the
  // search.
  const Case kCases[] = {
      {pathBus.address(), Outcome::Returned},
      {abstractBus.address(), Outcome::Returned},
      {"tcp:host=127.0.0.1,port=1;" + abstractBus.address(), Outcome::Returned},
      {"", Outcome::NotSent},
      {"tcp:host=127.0.0.1,port=1", Outcome::NotSent},
      {"unix:path=" + dir.file("no-such-socket"), Outcome::NotSent},
      {"unix:guid=0123", Outcome::NotSent},
  };
  for (const Case& c : kCases) {
    const BusCallResult got = zol::callBusMethod(c.address, kBusId, 5000);
    EXPECT_EQ(got.outcome, c.expected) << c.address << ": " << got.detail;
  }
}

// Without DBUS_SESSION_BUS_ADDRESS the user's bus socket in $XDG_RUNTIME_DIR is used, its
// path escaped in the address and found again.
TEST(SessionBusCall, UserBusSocketWithoutTheVariable) {
  zol::test::TempDir dir;
  const std::string runtime = dir.file("run time");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const BusDaemon bus("unix:path=" + dir.path() + "/run%20time/bus");
  ASSERT_FALSE(bus.address().empty());

  // Removed for the rest of the test, so that sessionBusAddress() has to fall back on
  // XDG_RUNTIME_DIR even when the test itself runs inside a desktop session.
  const ScopedEnv noVariable("DBUS_SESSION_BUS_ADDRESS", nullptr);
  {
    const ScopedEnv run("XDG_RUNTIME_DIR", runtime.c_str());
    const std::string address = zol::sessionBusAddress();
    EXPECT_EQ(address, "unix:path=" + dir.path() + "/run%20time/bus");
    EXPECT_EQ(zol::callBusMethod(address, kBusId, 5000).outcome, Outcome::Returned);
  }
  const ScopedEnv run("XDG_RUNTIME_DIR", dir.path().c_str());  // no socket there
  EXPECT_EQ(zol::sessionBusAddress(), "");
}

// The messages of the bus parser's fuzz corpus, in the byte orders of both ends, read as
// the client reads them off its socket.
TEST(SessionBusCall, MessagesOfTheBusRead) {
  struct Case {
    const char* file;
    std::uint8_t type;
    bool hasReplySerial;
    std::uint32_t replySerial;
    const char* errorName;
    const char* firstString;
  };
  // The type is 2 for a method return, 3 for an error and 4 for a signal. The two return_string
  // files must give the same fields although their byte order differs. A signal answers no call,
  // so it has no reply serial.
  const Case kCases[] = {
      {"return_string", 2, true, 1, "", ":1.42"},
      {"return_string_big_endian", 2, true, 1, "", ":1.42"},
      {"return_uint32", 2, true, 2, "", ""},
      {"return_empty", 2, true, 2, "", ""},
      {"error", 3, true, 2, "org.freedesktop.DBus.Error.ServiceUnknown",
       "The name jp.zol.ScreenShot was not provided by any .service files"},
      {"signal", 4, false, 0, "", ":1.42"},
  };
  for (const Case& c : kCases) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/../../fuzz/corpus/fuzz_bus_answer/" + c.file,
                     std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // busMessageSize gets a bare pointer without a length, so the 16 bytes have to be there first.
    // A corpus file that cannot be opened leaves the vector empty and stops the test here.
    ASSERT_GE(bytes.size(), 16u) << c.file;
    std::size_t headerEnd = 0, total = 0;
    // The size step comes first because parseBusAnswer needs the headerEnd filled in here. Each
    // file holds exactly one message, so total must equal its length.
    ASSERT_EQ(zol::busMessageSize(bytes.data(), headerEnd, total), "") << c.file;
    EXPECT_EQ(total, bytes.size()) << c.file;
    zol::BusAnswer a;
    ASSERT_TRUE(zol::parseBusAnswer(bytes, headerEnd, a)) << c.file;
    EXPECT_EQ(a.type, c.type) << c.file;
    EXPECT_EQ(a.hasReplySerial, c.hasReplySerial) << c.file;
    EXPECT_EQ(a.replySerial, c.replySerial) << c.file;
    EXPECT_EQ(a.errorName, c.errorName) << c.file;
    EXPECT_EQ(a.firstString, c.firstString) << c.file;
  }
}

// What is no message this client reads: another first byte, or a part larger than any
// answer to its calls.
TEST(SessionBusCall, MessageSizesItRefuses) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> head;
    const char* why;
  };
  // The first byte gives the byte order, 'l' for little and 'B' for big endian. Bytes 4 to 7 are
  // the body's length: 1, 0, 0x10, 0 read as little endian is 0x100001, one byte over 1 MiB. The
  // last row has the same number in big endian in bytes 12 to 15, the length of the header fields.
  // Sixteen bytes are enough to refuse a message, before its claimed size is read.
  const Case kCases[] = {
      {"no byte order", {'x', 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0}, "not a bus message"},
      {"a body over 1 MiB",
       {'l', 2, 0, 1, 1, 0, 0x10, 0, 1, 0, 0, 0, 8, 0, 0, 0},
       "answer too large"},
      {"fields over 1 MiB",
       {'B', 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x10, 0, 1},
       "answer too large"},
  };
  for (const Case& c : kCases) {
    std::size_t headerEnd = 0, total = 0;
    EXPECT_EQ(zol::busMessageSize(c.head.data(), headerEnd, total), c.why) << c.what;
  }
}
