// The zol-screenshot command. `--version`, `--help` and the requests to the running program
// are answered here, before any toolkit library is loaded: a desktop shortcut bound to
// `zol-screenshot --capture-desktop` then costs a few milliseconds, not the tens that loading
// the window libraries takes. Everything else (the resident program, and the messages when
// no program runs) is the program itself, a library installed beside this executable.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "platform/desktop/session_bus_call.h"

namespace {

constexpr int kCallTimeoutMs = 10000;

zol::BusMethod requestFor(zol::RemoteAction action) {
  return {zol::kRemoteService, zol::kRemoteObjectPath, zol::kRemoteInterface,
          zol::remoteMethodName(action), false};
}

// The folder of this executable (the link resolved), with its final '/'.
std::string executableFolder() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  const std::string path(buffer, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

// Runs the program from its library: next to this executable in a build tree, or in
// ../lib/zol-screenshot/ when installed. Only these two places: never a search path.
int runProgram(int argc, char** argv) {
  const std::string folder = executableFolder();
  std::string tried;
  for (const char* place : {"libzol-screenshot.so", "../lib/zol-screenshot/libzol-screenshot.so"}) {
    const std::string path = folder + place;
    if (::access(path.c_str(), F_OK) != 0) {
      tried += "\n  " + path;
      continue;
    }
    void* program = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!program) {
      std::fprintf(stderr, "zol-screenshot: %s\n", ::dlerror());
      return 1;
    }
    using Main = int (*)(int, char**);
    const auto run = reinterpret_cast<Main>(::dlsym(program, "zol_program_main"));
    if (!run) {
      std::fprintf(stderr, "zol-screenshot: %s: no zol_program_main\n", path.c_str());
      return 1;
    }
    return run(argc, argv);
  }
  std::fprintf(stderr, "zol-screenshot: the program library is missing; looked at:%s\n",
               tried.c_str());
  return 1;
}

// Ends a run that loaded nothing: the output flushed, no exit handlers (there is nothing of
// ours to tear down, and a sanitizer's leak check of this bare process can trip over its own
// thread-local storage walk).
[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  const zol::CommandLine commandLine = zol::parseCommandLine(argc, argv);
  switch (commandLine.kind) {
    case zol::CommandLine::Kind::Version:
      std::fputs(zol::versionText(ZOL_VERSION).c_str(), stdout);
      finish(0);
    case zol::CommandLine::Kind::Help:
      std::fputs(zol::usageText().c_str(), stdout);
      finish(0);
    case zol::CommandLine::Kind::BadDelay:
      std::fputs(zol::badDelayText(commandLine).c_str(), stderr);
      finish(zol::kExitUsage);
    case zol::CommandLine::Kind::Remote: {
      // A delay is an argument, which only the program's own client sends.
      if (commandLine.delaySeconds > 0) break;
      const zol::BusCallResult sent = zol::callBusMethod(
          zol::sessionBusAddress(), requestFor(commandLine.action), kCallTimeoutMs);
      if (sent.outcome == zol::BusCallResult::Outcome::Returned) finish(0);
      if (sent.outcome == zol::BusCallResult::Outcome::Failed) {
        std::fputs(zol::callFailedText(sent.detail).c_str(), stderr);
        finish(zol::kExitCallFailed);
      }
      // Nothing was delivered: the program's own client looks again and says why.
      break;
    }
    default:
      break;
  }
  return runProgram(argc, argv);
}
