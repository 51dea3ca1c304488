// Zol ScreenShot: a resident screen-capture program, loaded and run by the zol-screenshot
// command (app/launch_main.cpp). One instance per user and display; it
// shows nothing at start, adds its tray icon and hotkeys two seconds later, and ends from
// the tray menu, at the end of the session, or on SIGTERM / SIGHUP / SIGINT. A second start
// tells the running instance, which shows its settings window where no notification area
// shows its icon.
// `--version` and `--help` never reach it: the command answers them before it loads this
// library. The requests (`--capture-desktop` and the like) go to the running program over the
// session bus, which starts the program for them when none runs (all but `--quit`); an unknown
// option prints the usage line and ends with status 2.

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "app/main_window.h"
#include "base/step_log.h"
#include "capture/countdown_window.h"
#include "capture/pdf_file_output.h"
#include "capture/permission_window.h"
#include "capture/preview_window.h"
#include "capture/region_overlay_window.h"
#include "pdf/pdf_templates.h"
#include "platform/clipboard/clipboard.h"
#include "platform/desktop/desktop_session.h"
#include "platform/desktop/portal_qt.h"
#include "platform/system/folders.h"
#include "platform/hotkeys/desktop_settings.h"
#include "platform/hotkeys/hotkeys.h"
#include "platform/overlay/corner_panel.h"
#include "platform/system/instance_lock.h"
#include "platform/system/memory.h"
#include "platform/windows/owned_windows.h"
#include "platform/desktop/remote_control.h"
#include "platform/desktop/session_bus_call.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_backends.h"
#include "platform/screen/screen_x11.h"
#include "platform/screen/sway_tree.h"
#include "platform/desktop/session_end.h"
#include "platform/system/shell.h"
#include "platform/system/translations.h"
#include "platform/tray/tray.h"

namespace {

// Asks the running program to do `action`; exit status 0, kExitNoInstance or kExitCallFailed.
// No display and no window: the active window stays what it was.
// With `delaySeconds`, the capture comes after a countdown in the running program.
int sendRequest(int argc, char** argv, zol::RemoteAction action, int delaySeconds) {
  QCoreApplication app(argc, argv);
  std::string detail;
  const zol::RemoteCallResult result =
      delaySeconds > 0 ? zol::callRunningInstanceAfter(action, delaySeconds, detail)
                       : zol::callRunningInstance(action, detail);
  switch (result) {
    case zol::RemoteCallResult::Done:
      return 0;
    case zol::RemoteCallResult::NoInstance:
      std::fputs(zol::noInstanceText(detail).c_str(), stderr);
      return zol::kExitNoInstance;
    case zol::RemoteCallResult::Failed:
      break;
  }
  std::fputs(zol::callFailedText(detail).c_str(), stderr);
  return zol::kExitCallFailed;
}

// A second start (the menu, the app grid, the command without options) tells the running
// instance, without a display or a window. Quiet whatever the answer: the program runs
// either way, and one that does not take requests yet (its first two seconds) is left alone.
void tellRunningInstance(int argc, char** argv) {
  constexpr int kCallTimeoutMs = 10000;
  const zol::BusCallResult sent =
      zol::callBusMethod(zol::sessionBusAddress(),
                         {zol::kRemoteService, zol::kRemoteObjectPath, zol::kRemoteInterface,
                          zol::remoteMethodName(zol::RemoteAction::Activate), false},
                         kCallTimeoutMs);
  if (sent.outcome != zol::BusCallResult::Outcome::NotSent) return;
  // A bus this client does not speak to: the toolkit's client.
  QCoreApplication app(argc, argv);
  std::string detail;
  zol::callRunningInstance(zol::RemoteAction::Activate, detail);
}

}  // namespace

static int programMain(int argc, char** argv) {
  const zol::CommandLine commandLine = zol::parseCommandLine(argc, argv);
  switch (commandLine.kind) {
    case zol::CommandLine::Kind::Remote:
      return sendRequest(argc, argv, commandLine.action, commandLine.delaySeconds);
    case zol::CommandLine::Kind::Unknown:
      std::fputs(zol::unknownOptionText(commandLine.unknown).c_str(), stderr);
      return zol::kExitUsage;
    case zol::CommandLine::Kind::BadDelay:
      std::fputs(zol::badDelayText(commandLine).c_str(), stderr);
      return zol::kExitUsage;
    default:  // resident; --version and --help are answered by the command (launch_main.cpp)
      break;
  }

  // Before any large block exists: capture-sized blocks go back to the system when freed.
  zol::keepLargeBlocksReturnable();
  zol::openStepLogFromEnvironment();
  // The instance guard runs before any window exists; a second instance tells the first one
  // and ends quietly.
  const auto lock = zol::InstanceLock::acquireForThisProcess();
  if (!lock) {
    tellRunningInstance(argc, argv);
    return 0;
  }
  zol::chooseQtPlatform(zol::currentDesktopSession());
  // Before the application exists, whose start already talks to the portal: our windows
  // carry the id (Wayland's app id), and Qt names the program to the portal by it.
  QGuiApplication::setDesktopFileName(zol::kAppId);

  QApplication app(argc, argv);
  Q_INIT_RESOURCE(zol);  // the icons, before the tray icon is made
  QApplication::setQuitOnLastWindowClosed(false);
  // The application name, not the display name: Qt appends a display name to every window
  // caption on X11, and the captions are fixed texts.
  QApplication::setApplicationName(QStringLiteral("Zol ScreenShot"));
  zol::installQtTranslations();  // the print dialog and standard buttons in the user's language
  zol::keepOwnedWindowsAboveTheirOwners();

  const auto hotkeys = zol::createSystemHotkeys();
  // Shown before the desktop first asks whether the program may take pictures.
  zol::PermissionWindow permission;
  const auto screen = zol::createSystemScreen(zol::PixelTransfer::SharedMemory, &permission);
  const auto clipboard = zol::createSystemClipboard();
  const auto tray = zol::createSystemTray();
  const auto session = zol::createSessionEndWatch();
  // The interface on the session bus, offered by the start-up sequence; without a bus the
  // program runs as ever.
  const auto remote = zol::createSessionBusRemoteControl();

  // The PDF page templates live for the whole run.
  zol::pdf::TF_PDF F_PDF;
  zol::MainServices services{
      *hotkeys,
      *tray,
      *screen,
      *clipboard,
      zol::configFolder(),
      zol::documentsFolder(),
      [](const std::string& folder) { zol::openFolderInShell(folder, zol::showErrorBox); },
      [](const std::string& message) { zol::showErrorBox(message); },
      [&F_PDF](const zol::Bitmap24& capture, const std::string& path) {
        zol::writePdfCapture(capture, path, F_PDF, zol::FileWriteMode::CreateNew);
      },
      nullptr,
      remote.get()};

  // Where the keys can be handed over to the desktop's own shortcut settings.
  const zol::DesktopSession desktop = zol::currentDesktopSession();
  const auto handOver = zol::createDesktopHandOver(desktop);
  services.desktopShortcuts = handOver.get();
  services.swayDesktop = desktop.isDesktop("sway");
  services.executablePath = zol::runningExecutablePath();
  services.confirm = [](const std::string& question) { return zol::askYesNo(question); };
  const auto screenPermission = zol::createSystemScreenPermission(permission);
  services.screenPermission = screenPermission.get();
  // The region's overlay; a click on it picks a window where the screen tells the windows
  // (X11's stacking list; KWin's, through a script; sway's tree, none where no sway answers).
  zol::X11Screen* const x11Screen = dynamic_cast<zol::X11Screen*>(screen.get());
  const bool kwin = desktop.wayland && desktop.isDesktop("kde");
  zol::RegionOverlay regionOverlay(
      x11Screen ? std::function<std::vector<zol::Rect>()>(
                      [x11Screen] { return x11Screen->windowFrames(); })
      : kwin ? std::function<std::vector<zol::Rect>()>([] { return zol::kwinWindowFrames(); })
             : std::function<std::vector<zol::Rect>()>([] { return zol::swayWindowFrames(); }));
  services.regionPicker = &regionOverlay;
  // A delayed capture's countdown, as a layer shell panel where the compositor has one.
  const auto countdownPanel = zol::createSystemCornerPanel(zol::CountdownWindow::kCornerMargin);
  services.countdownPanel = countdownPanel.get();

  zol::TF_Pre F_Pre;
  zol::TF_ZolScreenShotMain F_ZolScreenShotMain(std::move(services), F_Pre);
  session->onSessionEnding = [&F_ZolScreenShotMain] { F_ZolScreenShotMain.endSession(); };

  QApplication::exec();
  // Exit steps: hotkeys released, tray icon removed; exit code 0 however the loop ended.
  F_ZolScreenShotMain.FormDestroy();
  return 0;
}

// The entry point the zol-screenshot command looks up (C linkage: the name is fixed; the body
// above stays C++, so Qt's resource initialisation keeps its C++ name).
extern "C" __attribute__((visibility("default"))) int zol_program_main(int argc, char** argv) {
  return programMain(argc, argv);
}
