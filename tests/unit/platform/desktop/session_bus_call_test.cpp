// The toolkit-free bus client against a real bus daemon of the test's own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/desktop/session_bus_call.h"
#include "test_support.h"

using zol::BusCallResult;
using zol::BusMethod;
using Outcome = zol::BusCallResult::Outcome;

namespace {

// A dbus-daemon listening at `address`, ended with the object; address() as it reports it.
// A session bus that knows no services (the standard configuration would find an installed
// package's service file and start the program).
class BusDaemon {
 public:
  explicit BusDaemon(const std::string& listen) {
    char config[] = "/tmp/zol-bus-XXXXXX";
    const int fd = ::mkstemp(config);
    if (fd < 0) return;
    config_ = config;
    const std::string text =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>" + listen + "</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    int out[2];
    if (!written || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(out[0]);
      const std::string print = "--print-address=" + std::to_string(out[1]);
      const std::string address = "--address=" + listen;
      const std::string file = "--config-file=" + config_;
      ::execlp("dbus-daemon", "dbus-daemon", file.c_str(), "--nofork", print.c_str(), address.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(out[0]);
  }
  ~BusDaemon() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!config_.empty()) ::unlink(config_.c_str());
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string config_;
  std::string address_;
};

const BusMethod kBusId{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", false};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace

// What each kind of answer from a real bus becomes.
TEST(SessionBusCall, AnswersOfARealBus) {
  zol::test::TempDir dir;
  const BusDaemon bus("unix:path=" + dir.file("bus"));
  ASSERT_FALSE(bus.address().empty());

  struct Case { const char* what; BusMethod method; Outcome expected; const char* detail; };
  const Case kCases[] = {
      {"a method that answers", kBusId, Outcome::Returned, ""},
      {"a name nobody owns", {"jp.zol.ScreenShot", "/jp/zol/ScreenShot", "jp.zol.ScreenShot", "CaptureDesktop", false},
       Outcome::NoOwner, ""},
      {"a name nobody owns, the bus may start it (it knows no such program)",
       {"jp.zol.ScreenShot", "/jp/zol/ScreenShot", "jp.zol.ScreenShot", "Quit", true}, Outcome::NoOwner, ""},
      {"an error answer", {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NoSuchMethod", false},
       Outcome::Failed, "org.freedesktop.DBus.Error.UnknownMethod"},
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
  const std::string spaced = dir.file("a b%c");
  const BusDaemon pathBus("unix:path=" + dir.path() + "/a%20b%25c");
  const BusDaemon abstractBus("unix:abstract=/zol-test-bus-" + std::to_string(::getpid()));
  ASSERT_FALSE(pathBus.address().empty());
  ASSERT_FALSE(abstractBus.address().empty());
  ASSERT_TRUE(zol::test::exists(spaced));

  struct Case { std::string address; Outcome expected; };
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
