// Requests from other programs (the session bus), served as the hotkey or the tray menu item
// would serve them.

#include "app/main_window.h"
#include "app/bring_up_qt.h"

namespace zol {

void TF_ZolScreenShotMain::remoteRequest(RemoteAction action) {
  switch (action) {
    case RemoteAction::CaptureDesktop:
      WMHotKey(kHotkeyDesktop);  // dropped, as a press is, while a job runs
      break;
    case RemoteAction::CaptureActiveWindow:
      WMHotKey(kHotkeyActiveWindow);
      break;
    case RemoteAction::CaptureRegion:
      WMHotKey(kHotkeyRegion);
      break;
    case RemoteAction::CaptureLastRegion:
      WMHotKey(kHotkeyLastRegion);
      break;
    case RemoteAction::ShowSettings:
      MN_SetClick();
      break;
    case RemoteAction::ShowViewer:
      // The menu item is disabled while a viewer is open; the open viewer comes to the front.
      if (viewer_)
        bringUp(viewer_);
      else
        MN_PreviewClick();
      break;
    case RemoteAction::Quit:
      MN_ExitClick();
      break;
    case RemoteAction::Activate:
      // Started again: where no notification area shows the icon, the settings window is the
      // only way to the program. With an icon, a second start does nothing.
      if (!services_.tray.areaPresent()) MN_SetClick();
      break;
  }
}

void TF_ZolScreenShotMain::remoteDelayedRequest(RemoteAction action, int seconds) {
  switch (action) {
    case RemoteAction::CaptureDesktop:
      captureAfter(kHotkeyDesktop, seconds);
      break;
    case RemoteAction::CaptureActiveWindow:
      captureAfter(kHotkeyActiveWindow, seconds);
      break;
    case RemoteAction::CaptureRegion:
      captureAfter(kHotkeyRegion, seconds);
      break;
    case RemoteAction::CaptureLastRegion:
      captureAfter(kHotkeyLastRegion, seconds);
      break;
    default:  // only captures wait
      break;
  }
}

}  // namespace zol
