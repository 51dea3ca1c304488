#pragma once
// The program's command line: the options it knows, what each asks for, and the texts it
// prints. Qt's own options pass through to Qt; any other option is a mistake that ends the
// program before it starts. Arguments that are no option are left alone.

#include <optional>
#include <string>

#include "platform/desktop/remote_control.h"

namespace zol {

struct CommandLine {
  enum class Kind {
    Resident,  // no known option: the resident program
    Version,   // --version
    Help,      // --help
    Remote,    // one of the requests to the running program, in `action`
    Unknown,   // an option neither the program nor Qt knows, in `unknown`
    BadDelay,  // --delay without seconds from 0 to 60 (the value given in `unknown`), or
               // beside no capture option (`unknown` is then "--delay")
  };
  Kind kind = Kind::Resident;
  RemoteAction action = RemoteAction::CaptureDesktop;
  std::string unknown;
  // --delay SECONDS (or --delay=SECONDS) beside a capture option: the capture waits that long,
  // counting down on the screen. 0 when not given.
  int delaySeconds = 0;
};

// The seconds of "--delay SECONDS": decimal digits only, 0 to 60; nothing for anything else.
std::optional<int> parseDelaySeconds(const std::string& text);

// An unknown option anywhere decides (the first one is named); otherwise the first known option
// does. Arguments not starting with "-" are skipped, and so are Qt's options ("-platform xcb",
// "--style=fusion"; argv[0] is the program).
CommandLine parseCommandLine(int argc, const char* const* argv);

// Exit statuses of the requests to the running program (0 when it took the request).
constexpr int kExitNoInstance = 3;
constexpr int kExitCallFailed = 4;
// Exit status after an unknown option.
constexpr int kExitUsage = 2;

// "zol-screenshot <version>\n".
std::string versionText(const std::string& version);
// The short usage, in Japanese and English.
std::string usageText();
// For standard error after an unknown option: what was wrong and the usage line.
std::string unknownOptionText(const std::string& option);
// For standard error after a bad --delay (`commandLine.kind` BadDelay): what was wrong and the
// usage line.
std::string badDelayText(const CommandLine& commandLine);
// The messages for standard error when a request did not reach the running program.
std::string noInstanceText(const std::string& detail);
std::string callFailedText(const std::string& detail);

}  // namespace zol
