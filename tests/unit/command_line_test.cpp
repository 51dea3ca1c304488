#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

using namespace zol;

namespace {

using Kind = CommandLine::Kind;

CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "zol-screenshot");
  return parseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, EachOptionAndWhatItAsksFor) {
  struct Case {
    std::vector<const char*> args;
    Kind kind;
    RemoteAction action;  // looked at for Kind::Remote only
  };
  const Case cases[] = {
      {{}, Kind::Resident, {}},
      {{"--version"}, Kind::Version, {}},
      {{"--help"}, Kind::Help, {}},
      {{"--capture-desktop"}, Kind::Remote, RemoteAction::CaptureDesktop},
      {{"--capture-window"}, Kind::Remote, RemoteAction::CaptureActiveWindow},
      {{"--settings"}, Kind::Remote, RemoteAction::ShowSettings},
      {{"--viewer"}, Kind::Remote, RemoteAction::ShowViewer},
      {{"--quit"}, Kind::Remote, RemoteAction::Quit},
      // Unknown arguments change nothing, before or after a known option.
      {{"--frobnicate", "-x", "file.jpg"}, Kind::Resident, {}},
      {{"-platform", "xcb"}, Kind::Resident, {}},
      {{"--unknown", "--viewer"}, Kind::Remote, RemoteAction::ShowViewer},
      {{"--quit", "--unknown"}, Kind::Remote, RemoteAction::Quit},
      // Only the exact spelling counts.
      {{"--Version", "-version", "--help=1", "--capture", "-h", "--capture-desktop "}, Kind::Resident, {}},
      // The first known option decides.
      {{"--version", "--help"}, Kind::Version, {}},
      {{"--help", "--quit"}, Kind::Help, {}},
      {{"--settings", "--version"}, Kind::Remote, RemoteAction::ShowSettings},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(" ") + a;
    SCOPED_TRACE("arguments:" + shown);
    const CommandLine got = parse(c.args);
    EXPECT_EQ(got.kind, c.kind);
    if (c.kind == Kind::Remote) {
      EXPECT_EQ(got.action, c.action);
    }
  }
}

TEST(CommandLine, UsageNamesEveryOptionTheProgramKnows) {
  const std::string usage = usageText();
  for (const char* option : {"--capture-desktop", "--capture-window", "--settings", "--viewer", "--quit",
                             "--version", "--help"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(parse({option}).kind, Kind::Resident);
    EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos);
  }
  EXPECT_NE(usage.find("使い方"), std::string::npos);
  EXPECT_NE(usage.find("Usage:"), std::string::npos);
}

TEST(CommandLine, MessagesSayItInBothLanguagesWithTheReason) {
  for (const std::string& text : {noInstanceText("no session bus"), callFailedText("no session bus")}) {
    EXPECT_NE(text.find("Zol ScreenShot"), std::string::npos) << text;
    EXPECT_NE(text.find("起動中"), std::string::npos) << text;
    EXPECT_NE(text.find("(no session bus)"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
  }
  EXPECT_EQ(noInstanceText("").find('('), std::string::npos);
  EXPECT_EQ(versionText("1.2.3"), "zol-screenshot 1.2.3\n");
}

}  // namespace
