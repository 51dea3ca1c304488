#include "app/command_line.h"

#include <cstring>

#include "capture/countdown.h"

namespace zol {
namespace {

struct Option {
  const char* name;
  CommandLine::Kind kind;
  RemoteAction action;
};

constexpr Option kOptions[] = {
    {"--version", CommandLine::Kind::Version, RemoteAction::CaptureDesktop},
    {"--help", CommandLine::Kind::Help, RemoteAction::CaptureDesktop},
    {"--capture-desktop", CommandLine::Kind::Remote, RemoteAction::CaptureDesktop},
    {"--capture-window", CommandLine::Kind::Remote, RemoteAction::CaptureActiveWindow},
    {"--capture-region", CommandLine::Kind::Remote, RemoteAction::CaptureRegion},
    {"--capture-last-region", CommandLine::Kind::Remote, RemoteAction::CaptureLastRegion},
    {"--settings", CommandLine::Kind::Remote, RemoteAction::ShowSettings},
    {"--viewer", CommandLine::Kind::Remote, RemoteAction::ShowViewer},
    {"--quit", CommandLine::Kind::Remote, RemoteAction::Quit},
};

// The options QGuiApplication, QApplication and the xcb platform take for themselves, with one
// or two dashes, some with "=value".
constexpr const char* kQtOptions[] = {"platform",
                                      "platformpluginpath",
                                      "platformtheme",
                                      "plugin",
                                      "qmljsdebugger",
                                      "reverse",
                                      "session",
                                      "testability",
                                      "qwindowgeometry",
                                      "geometry",
                                      "qwindowtitle",
                                      "title",
                                      "qwindowicon",
                                      "icon",
                                      "display",
                                      "name",
                                      "visual",
                                      "ncols",
                                      "cmap",
                                      "dograb",
                                      "nograb",
                                      "sync",
                                      "style",
                                      "stylesheet",
                                      "widgetcount"};

bool isQtOption(const char* arg) {
  const char* name = arg + (arg[1] == '-' ? 2 : 1);
  const std::size_t length = std::strcspn(name, "=");
  for (const char* q : kQtOptions) {
    if (std::strlen(q) == length && std::strncmp(name, q, length) == 0) return true;
  }
  return false;
}

constexpr char kDelayOption[] = "--delay";

// The requests a delay may go with: the captures.
bool takesDelay(const CommandLine& c) {
  return c.kind == CommandLine::Kind::Remote && delayedCaptureKind(c.action) != nullptr;
}

}  // namespace

std::optional<int> parseDelaySeconds(const std::string& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  int seconds = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    seconds = seconds * 10 + (ch - '0');
  }
  if (seconds > kLongestDelaySeconds) return std::nullopt;
  return seconds;
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine first;
  bool known = false;
  std::optional<std::string> delay;  // the value of --delay, when given
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!arg || arg[0] != '-' || arg[1] == '\0') continue;
    // --delay takes the next argument whatever it is ("-1" too), or its value after "=".
    const std::size_t delayLength = sizeof kDelayOption - 1;
    if (std::strncmp(arg, kDelayOption, delayLength) == 0 &&
        (arg[delayLength] == '\0' || arg[delayLength] == '=')) {
      if (arg[delayLength] == '=')
        delay = std::string(arg + delayLength + 1);
      else
        delay = i + 1 < argc && argv[i + 1] ? std::string(argv[++i]) : std::string();
      continue;
    }
    const Option* match = nullptr;
    for (const Option& o : kOptions) {
      if (std::strcmp(arg, o.name) == 0) match = &o;
    }
    if (match) {
      if (!known) first = CommandLine{match->kind, match->action, {}};
      known = true;
    } else if (!isQtOption(arg)) {
      return CommandLine{CommandLine::Kind::Unknown, RemoteAction::CaptureDesktop, arg};
    }
  }
  if (!delay) return first;
  const std::optional<int> seconds = parseDelaySeconds(*delay);
  if (!seconds)
    return CommandLine{CommandLine::Kind::BadDelay, RemoteAction::CaptureDesktop, *delay};
  if (!takesDelay(first))
    return CommandLine{CommandLine::Kind::BadDelay, RemoteAction::CaptureDesktop, kDelayOption};
  first.delaySeconds = *seconds;
  return first;
}

std::string versionText(const std::string& version) { return "zol-screenshot " + version + "\n"; }

std::string usageText() {
  return "使い方: zol-screenshot [オプション]\n"
         "Usage: zol-screenshot [OPTION]\n"
         "\n"
         "オプションなしで起動すると常駐し、PrintScreen で画面全体を、Alt+PrintScreen で\n"
         "アクティブウィンドウを取り込みます。\n"
         "Without an option the program stays resident in the notification area: PrintScreen\n"
         "captures the whole desktop, Alt+PrintScreen the active window.\n"
         "\n"
         "起動中のプログラムへの指示 / Requests to the running program:\n"
         "  --capture-desktop  画面全体を取り込む / capture the whole desktop\n"
         "  --capture-window   アクティブウィンドウを取り込む / capture the active window\n"
         "  --capture-region   範囲を指定して取り込む / capture a region selected on the "
         "desktop\n"
         "  --capture-last-region  前回の範囲で取り込む / capture the last region again\n"
         "  --settings         設定ウィンドウを開く / open the settings window\n"
         "  --viewer           画像ビューアーで保存先を見る / open the image viewer on the save "
         "folder\n"
         "  --quit             終了する / end the running program\n"
         "  --delay SECONDS    取り込みのオプションと共に: SECONDS 秒 (0-60) 待ってから取り込む /\n"
         "                     with a capture option: capture after SECONDS (0-60) seconds\n"
         "これらはセッションバスの D-Bus インターフェース jp.zol.ScreenShot を呼びます。\n"
         "They call the D-Bus interface jp.zol.ScreenShot on the session bus.\n"
         "\n"
         "  --version          バージョンを表示する / print the version\n"
         "  --help             この説明を表示する / print this help\n"
         "\n"
         "終了ステータス / Exit status:\n"
         "  0  成功 / success\n"
         "  2  不明なオプション / unknown option\n"
         "  3  起動中のプログラムがない / no running program\n"
         "  4  起動中のプログラムに指示が届かなかった / the running program could not be reached\n";
}

std::string unknownOptionText(const std::string& option) {
  return "zol-screenshot: 不明なオプション「" + option +
         "」です。\n"
         "zol-screenshot: unknown option '" +
         option +
         "'.\n"
         "使い方: zol-screenshot [オプション]  (詳しくは --help / see --help)\n";
}

std::string badDelayText(const CommandLine& commandLine) {
  std::string text;
  if (commandLine.unknown == kDelayOption)
    text =
        "zol-screenshot: --delay は取り込みのオプション (--capture-desktop など) "
        "と共に指定します。\n"
        "zol-screenshot: --delay goes with a capture option (--capture-desktop and the like).\n";
  else
    text = "zol-screenshot: --delay の値「" + commandLine.unknown +
           "」は 0 から 60 までの秒数ではありません。\n"
           "zol-screenshot: --delay takes seconds from 0 to 60, not '" +
           commandLine.unknown + "'.\n";
  return text + "使い方: zol-screenshot [オプション]  (詳しくは --help / see --help)\n";
}

std::string noInstanceText(const std::string& detail) {
  std::string text =
      "zol-screenshot: 起動中の Zol ScreenShot が見つかりません。\n"
      "zol-screenshot: Zol ScreenShot is not running.\n";
  if (!detail.empty()) text += "  (" + detail + ")\n";
  return text;
}

std::string callFailedText(const std::string& detail) {
  std::string text =
      "zol-screenshot: 起動中の Zol ScreenShot に指示が届きませんでした。\n"
      "zol-screenshot: the running Zol ScreenShot could not be reached.\n";
  if (!detail.empty()) text += "  (" + detail + ")\n";
  return text;
}

}  // namespace zol
