#pragma once
// Requests from other programs of the user's session to the running program (a D-Bus
// interface on the session bus), and the client side that sends them. No Qt in this header.

#include <functional>
#include <memory>
#include <string>

namespace zol {

// What another program may ask of the running program. Activate: the program was started
// again (from the menu, the app grid, or the command without options).
enum class RemoteAction {
  CaptureDesktop,
  CaptureActiveWindow,
  CaptureRegion,
  CaptureLastRegion,
  ShowSettings,
  ShowViewer,
  Quit,
  Activate
};

// The program's name, object and interface on the session bus, and the method of each request.
inline constexpr char kRemoteService[] = "jp.zol.ScreenShot";
inline constexpr char kRemoteObjectPath[] = "/jp/zol/ScreenShot";
inline constexpr char kRemoteInterface[] = "jp.zol.ScreenShot";
inline const char* remoteMethodName(RemoteAction action) {
  switch (action) {
    case RemoteAction::CaptureDesktop:
      return "CaptureDesktop";
    case RemoteAction::CaptureActiveWindow:
      return "CaptureActiveWindow";
    case RemoteAction::CaptureRegion:
      return "CaptureRegion";
    case RemoteAction::CaptureLastRegion:
      return "CaptureLastRegion";
    case RemoteAction::ShowSettings:
      return "ShowSettings";
    case RemoteAction::ShowViewer:
      return "ShowViewer";
    case RemoteAction::Quit:
      return "Quit";
    case RemoteAction::Activate:
      return "Activate";
  }
  return "";
}

// A capture after a delay: the method, its arguments (the kind, then the seconds) and the
// kind of each capture request ("desktop", "window", "region", "last-region"); nullptr for a request that is no
// capture. The seconds are 0 to 60; 0 captures at once.
inline constexpr char kRemoteDelayedMethod[] = "CaptureAfter";
inline const char* delayedCaptureKind(RemoteAction action) {
  switch (action) {
    case RemoteAction::CaptureDesktop:
      return "desktop";
    case RemoteAction::CaptureActiveWindow:
      return "window";
    case RemoteAction::CaptureRegion:
      return "region";
    case RemoteAction::CaptureLastRegion:
      return "last-region";
    default:
      return nullptr;
  }
}

class RemoteControl {
 public:
  virtual ~RemoteControl() = default;  // withdraws the interface
  // Offers the interface under the program's well-known name. False, with nothing offered,
  // when there is no session bus or another process owns the name. Once offered, further
  // calls do nothing and return true.
  virtual bool start() = 0;
  // Withdraws the interface and gives up the name; a request arriving later finds no owner.
  virtual void stop() = 0;
  // Called on the GUI thread from the event loop, after the caller has had its answer, so
  // a caller never waits for what the request sets off (a capture, a modal window).
  std::function<void(RemoteAction)> onAction;
  // A capture request with a delay in seconds (CaptureAfter); called as onAction is.
  std::function<void(RemoteAction, int seconds)> onDelayedAction;
};

// The interface on the session bus. The bus is $DBUS_SESSION_BUS_ADDRESS, else the user's bus
// socket $XDG_RUNTIME_DIR/bus; no bus is ever started for it. Needs the QCoreApplication.
std::unique_ptr<RemoteControl> createSessionBusRemoteControl();

enum class RemoteCallResult {
  Done,        // the running program took the request
  NoInstance,  // no session bus, or no program owns the name
  Failed,      // the running program could not be reached or refused the call
};

// Sends one request to the running program and waits for its answer. With no program
// running, every request but Quit and Activate has the session bus start it (D-Bus activation from the
// bus's service file for the program's name) and goes to the new instance once it serves;
// NoInstance when the bus has no such file. The wait is a few seconds for a running program,
// longer for one being started. `detail` gets the reason when the result is not Done. Needs
// the QCoreApplication, not a display.
RemoteCallResult callRunningInstance(RemoteAction action, std::string& detail);
// The same for a capture request after `delaySeconds` (1 to 60): the CaptureAfter method.
RemoteCallResult callRunningInstanceAfter(RemoteAction action, int delaySeconds,
                                          std::string& detail);

}  // namespace zol
