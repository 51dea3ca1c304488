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
    std::string unknown = {};
  };
  const Case cases[] = {
      {{}, Kind::Resident, {}},
      {{"--version"}, Kind::Version, {}},
      {{"--help"}, Kind::Help, {}},
      {{"--capture-desktop"}, Kind::Remote, RemoteAction::CaptureDesktop},
      {{"--capture-window"}, Kind::Remote, RemoteAction::CaptureActiveWindow},
      {{"--capture-region"}, Kind::Remote, RemoteAction::CaptureRegion},
      {{"--capture-region", "--capture-desktop"}, Kind::Remote, RemoteAction::CaptureRegion},
      {{"--capture-last-region"}, Kind::Remote, RemoteAction::CaptureLastRegion},
      {{"--settings"}, Kind::Remote, RemoteAction::ShowSettings},
      {{"--viewer"}, Kind::Remote, RemoteAction::ShowViewer},
      {{"--quit"}, Kind::Remote, RemoteAction::Quit},
      // Arguments that are no option, and Qt's own options, change nothing.
      {{"file.jpg", "-"}, Kind::Resident, {}},
      {{"-platform", "xcb", "--style=fusion", "-session", "id", "-reverse"}, Kind::Resident, {}},
      {{"-display", ":1", "--viewer", "-name", "x"}, Kind::Remote, RemoteAction::ShowViewer},
      // Any other option is a mistake, before or after a known one; the first is named.
      {{"--setings"}, Kind::Unknown, {}, "--setings"},
      {{"--frobnicate", "-x", "file.jpg"}, Kind::Unknown, {}, "--frobnicate"},
      {{"--unknown", "--viewer"}, Kind::Unknown, {}, "--unknown"},
      {{"--quit", "--unknown"}, Kind::Unknown, {}, "--unknown"},
      {{"--platforms"}, Kind::Unknown, {}, "--platforms"},
      // Only the exact spelling counts.
      {{"--Version"}, Kind::Unknown, {}, "--Version"},
      {{"-version"}, Kind::Unknown, {}, "-version"},
      {{"--help=1"}, Kind::Unknown, {}, "--help=1"},
      {{"--capture"}, Kind::Unknown, {}, "--capture"},
      {{"-h"}, Kind::Unknown, {}, "-h"},
      {{"--capture-desktop "}, Kind::Unknown, {}, "--capture-desktop "},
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
    EXPECT_EQ(got.unknown, c.unknown);
  }
}

TEST(CommandLine, DelayBesideACaptureOption) {
  struct Case {
    std::vector<const char*> args;
    Kind kind;
    RemoteAction action;  // looked at for Kind::Remote only
    int delaySeconds;
    std::string unknown = {};  // BadDelay: the value refused, or "--delay" beside no capture
  };
  const Case cases[] = {
      {{"--capture-desktop", "--delay", "2"}, Kind::Remote, RemoteAction::CaptureDesktop, 2},
      {{"--delay", "10", "--capture-window"}, Kind::Remote, RemoteAction::CaptureActiveWindow, 10},
      {{"--capture-window", "--delay=5"}, Kind::Remote, RemoteAction::CaptureActiveWindow, 5},
      {{"--capture-region", "--delay", "3"}, Kind::Remote, RemoteAction::CaptureRegion, 3},
      {{"--capture-last-region", "--delay", "10"},
       Kind::Remote,
       RemoteAction::CaptureLastRegion,
       10},
      {{"--capture-desktop", "--delay", "0"}, Kind::Remote, RemoteAction::CaptureDesktop, 0},
      {{"--capture-desktop", "--delay", "60"}, Kind::Remote, RemoteAction::CaptureDesktop, 60},
      {{"--capture-desktop", "--delay", "07"}, Kind::Remote, RemoteAction::CaptureDesktop, 7},
      {{"--capture-desktop"}, Kind::Remote, RemoteAction::CaptureDesktop, 0},
      // The seconds are whole, 0 to 60, digits only; the value is taken even when it starts
      // with "-".
      {{"--capture-desktop", "--delay", "-1"}, Kind::BadDelay, {}, 0, "-1"},
      {{"--capture-desktop", "--delay", "61"}, Kind::BadDelay, {}, 0, "61"},
      {{"--capture-desktop", "--delay", "x"}, Kind::BadDelay, {}, 0, "x"},
      {{"--capture-desktop", "--delay", "100"}, Kind::BadDelay, {}, 0, "100"},
      {{"--capture-desktop", "--delay", "1.5"}, Kind::BadDelay, {}, 0, "1.5"},
      {{"--capture-desktop", "--delay", " 3"}, Kind::BadDelay, {}, 0, " 3"},
      {{"--capture-desktop", "--delay", "+3"}, Kind::BadDelay, {}, 0, "+3"},
      {{"--capture-desktop", "--delay="}, Kind::BadDelay, {}, 0, ""},
      {{"--capture-desktop", "--delay"}, Kind::BadDelay, {}, 0, ""},
      {{"--capture-desktop", "--delay", "--capture-window"},
       Kind::BadDelay,
       {},
       0,
       "--capture-window"},
      // A delay goes with a capture only.
      {{"--delay", "3"}, Kind::BadDelay, {}, 0, "--delay"},
      {{"--settings", "--delay", "3"}, Kind::BadDelay, {}, 0, "--delay"},
      {{"--quit", "--delay", "3"}, Kind::BadDelay, {}, 0, "--delay"},
      {{"--version", "--delay", "3"}, Kind::BadDelay, {}, 0, "--delay"},
      // An unknown option still decides first; other spellings are unknown options.
      {{"--capture-desktop", "--delay", "3", "--frob"}, Kind::Unknown, {}, 0, "--frob"},
      {{"--capture-desktop", "--delays", "3"}, Kind::Unknown, {}, 0, "--delays"},
      {{"--capture-desktop", "-delay", "3"}, Kind::Unknown, {}, 0, "-delay"},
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
    EXPECT_EQ(got.delaySeconds, c.delaySeconds);
    EXPECT_EQ(got.unknown, c.unknown);
  }
}

TEST(CommandLine, DelayTextsNameTheValueAndEndWithTheUsageLine) {
  const struct {
    std::string value;
    std::string named;
  } cases[] = {{"61", "「61」"}, {"x", "「x」"}, {"", "「」"}, {"--delay", "--capture-desktop"}};
  for (const auto& c : cases) {
    CommandLine bad;
    bad.kind = Kind::BadDelay;
    bad.unknown = c.value;
    const std::string text = badDelayText(bad);
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    EXPECT_NE(text.find("\n使い方: zol-screenshot [オプション]"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
  }
}

TEST(CommandLine, UsageNamesEveryOptionTheProgramKnows) {
  const std::string usage = usageText();
  for (const char* option :
       {"--capture-desktop", "--capture-window", "--capture-region", "--capture-last-region",
        "--settings", "--viewer", "--quit", "--delay", "--version", "--help"}) {
    SCOPED_TRACE(option);
    if (std::string(option) != "--delay") {
      EXPECT_NE(parse({option}).kind, Kind::Resident);
    }
    EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos);
  }
  EXPECT_NE(usage.find("使い方"), std::string::npos);
  EXPECT_NE(usage.find("Usage:"), std::string::npos);
}

TEST(CommandLine, MessagesSayItInBothLanguagesWithTheReason) {
  for (const std::string& text :
       {noInstanceText("no session bus"), callFailedText("no session bus")}) {
    EXPECT_NE(text.find("Zol ScreenShot"), std::string::npos) << text;
    EXPECT_NE(text.find("起動中"), std::string::npos) << text;
    EXPECT_NE(text.find("(no session bus)"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
  }
  EXPECT_EQ(noInstanceText("").find('('), std::string::npos);
  const std::string unknown = unknownOptionText("--setings");
  EXPECT_NE(unknown.find("「--setings」"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("\n使い方: zol-screenshot [オプション]"), std::string::npos) << unknown;
  EXPECT_EQ(versionText("1.2.3"), "zol-screenshot 1.2.3\n");
}

}  // namespace
