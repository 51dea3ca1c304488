#pragma once
// A dbus-daemon of the test's own, for tests of bus clients against a real bus.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zol::test {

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
        "<busconfig><type>session</type><listen>" +
        listen +
        "</listen><auth>EXTERNAL</auth>"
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
      ::execlp("dbus-daemon", "dbus-daemon", file.c_str(), "--nofork", print.c_str(),
               address.c_str(), static_cast<char*>(nullptr));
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

}  // namespace zol::test
