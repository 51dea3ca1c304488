#pragma once
// The program's command line: the options it knows, what each asks for, and the texts it
// prints. Every other argument is left alone, so the resident program starts as ever.

#include <string>

#include "platform/remote_control.h"

namespace zol {

struct CommandLine {
  enum class Kind {
    Resident,  // no known option: the resident program
    Version,   // --version
    Help,      // --help
    Remote,    // one of the requests to the running program, in `action`
  };
  Kind kind = Kind::Resident;
  RemoteAction action = RemoteAction::CaptureDesktop;
};

// The first known option decides; unknown arguments are skipped (argv[0] is the program).
CommandLine parseCommandLine(int argc, const char* const* argv);

// Exit statuses of the requests to the running program (0 when it took the request).
constexpr int kExitNoInstance = 3;
constexpr int kExitCallFailed = 4;

// "zol-screenshot <version>\n".
std::string versionText(const std::string& version);
// The short usage, in Japanese and English.
std::string usageText();
// The messages for standard error when a request did not reach the running program.
std::string noInstanceText(const std::string& detail);
std::string callFailedText(const std::string& detail);

}  // namespace zol
