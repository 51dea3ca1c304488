#pragma once
// The picture services of a Wayland session, one factory each. No Qt or Wayland in this
// header. Each answers nullptr where its service is not offered; they need the
// QGuiApplication (running on the wayland platform where they speak Wayland).

#include <memory>
#include <string>
#include <vector>

#include "platform/screen/screen_service.h"

namespace zol {

// wlroots compositors (sway): ext-image-copy-capture (else wlr-screencopy) for the desktop,
// the compositor's own IPC for the focused window's rectangle, and its own pixels where the
// compositor offers window capture sources.
std::unique_ptr<ScreenService> createWlrScreenService();

// KDE Plasma: KWin's org.kde.KWin.ScreenShot2 (workspace and active window).
std::unique_ptr<ScreenService> createKWinScreenService();

// The frames of the windows KWin shows (normal windows and dialogs, not minimized, on the
// current desktop), lowest first, in logical coordinates; none where KWin does not answer
// within a bound. KWin tells them only to its scripts: a script of a few lines, loaded for the
// question, hands them back over the session bus.
std::vector<Rect> kwinWindowFrames();

// Where KWin runs on the session bus and composites without OpenGL (a machine without a GPU
// driver), it hands out no pictures, neither to us nor to the desktop portal: the error box's
// text that says so. Empty elsewhere.
std::string kwinWithoutPicturesText();

// Every desktop: the Screenshot portal of xdg-desktop-portal. Desktop pictures without a
// question; the active window through the portal's interactive mode (the user picks it).
// Never nullptr: a missing portal is reported when a picture is asked for. `prompt` (may be
// nullptr) is shown before the desktop first asks whether the program may take pictures.
std::unique_ptr<ScreenService> createPortalScreenService(PermissionPrompt* prompt);

// The Screenshot portal's stored permission for the program, and its question with `prompt`
// shown first.
std::unique_ptr<ScreenPermission> createPortalScreenPermission(PermissionPrompt& prompt);

// The outputs of a desktop picture of `width` x `height` that the desktop made by itself (KWin's
// workspace, the portal's picture), from Qt's screens (desktopPictureOutputs,
// output_placement.h); none where its size fits no known layout.
std::vector<ScreenOutput> toolkitDesktopOutputs(int width, int height);

}  // namespace zol
