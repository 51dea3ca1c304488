#pragma once
// The screen as a capture source: the desktop and window pictures of every capture. No X11
// or Qt in this header. Which implementation serves which desktop, chosen once at start
// (screen_select_qt.cpp, unless ZOL_SERVICES names another, forced_services.h):
//   X11 session        the root window through xcb, read region by region (screen_x11.h)
//   Wayland session    the desktop's picture services, asked in turn (screen_service.h):
//                      wlroots compositors (sway) screen_wlr_wayland.cpp, KDE Plasma
//                      screen_kwin_qt.cpp, then every desktop's Screenshot portal
//                      screen_portal_qt.cpp
// screen_math.h holds the arithmetic that needs no display.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/bitmap24.h"
#include "base/geometry.h"

namespace zol {

// What a capture asks the screen for.
enum class CaptureTarget { Desktop, ActiveWindow };

// One output (monitor) of a desktop picture: where the desktop's layout puts it (logical
// coordinates, the desktop's own), its scale, and where its pixels lie in the picture (the
// placement of output_placement.h; on X11 the logical rectangle less the desktop's origin).
struct ScreenOutput {
  Rect logical;
  double scale = 1;
  Rect picture;
};

// A picture taken from the screen. `copied` is the part of it (in the picture's own
// coordinates) that holds screen pixels; the rest is the white it was filled with.
// `outputs`: the outputs a desktop picture holds, where the screen knows them; empty for a
// window's picture and where the screen does not say (then the picture is taken as one output
// at scale 1, its logical rectangle the picture's own).
struct ScreenGrab {
  Bitmap24 picture;
  Rect copied;
  std::vector<ScreenOutput> outputs{};
};

class Screen {
 public:
  virtual ~Screen() = default;
  // The picture for one capture. nullopt: there is no screen to read, and nothing is said. A
  // desktop service that refuses or fails throws std::runtime_error with the text for the
  // user. `taken`, when set, is called once the screen's pixels have been read, before they
  // are made into the picture where the two are separate steps (after the picture is made
  // otherwise): a window shown from then on is not in the capture. Once for every grab that
  // returns a picture, and perhaps also for one that then comes to nothing.
  virtual std::optional<ScreenGrab> grab(CaptureTarget target,
                                         const std::function<void()>& taken) = 0;
};

// How pixels travel from the X server. GetImage: bands of rows through the socket, nothing
// kept between copies (1080p in about 6 ms on Xvfb). SharedMemory: MIT-SHM, bands of rows
// through a 6 MB segment kept attached while the Screen lives (1080p in about 4 ms);
// falls back to GetImage by itself where the server offers no shared memory.
enum class PixelTransfer { GetImage, SharedMemory };

// A window of the program's own, shown before the desktop first asks the user whether the
// program may take pictures (the Screenshot portal's permission, GNOME 48 and later): the
// desktop shows its question only for the program that has the keyboard focus, and a
// program woken by a key or its tray icon has none.
class PermissionPrompt {
 public:
  virtual ~PermissionPrompt() = default;
  // Shows the window, with the focus, and waits for the user: true to go on (the window
  // stays shown, with the focus, while the desktop asks), false when the user closed it.
  virtual bool ask() = 0;
  // Takes the window off the screen, before the capture is taken.
  virtual void dismiss() = 0;
};

// The desktop's stored answer to whether the program may take pictures, where the desktop
// asks each program once (GNOME 48 and later, through the Screenshot portal).
enum class PictureConsent { NotAsked, Allowed, Denied };

class ScreenPermission {
 public:
  virtual ~ScreenPermission() = default;
  // The answer the desktop keeps for the program; nullopt where it does not say (its store
  // does not answer, or the portal knows no id of the program's).
  virtual std::optional<PictureConsent> consent() = 0;
  // The step a first capture takes, on its own: the prompt's window, then the desktop's
  // question; the picture of the answer is not kept. A refusal stored before is forgotten
  // first, so that the desktop asks again. False when the user closed the window (nothing was
  // asked); throws std::runtime_error with the text for the user when the desktop refused or
  // failed.
  virtual bool request() = 0;
};

// The screen of the running session: in an X11 session the X root window (see
// createX11Screen in screen_x11.h); in a Wayland session the desktop's own picture services,
// the best one for each target (compositor protocols, KWin, then the desktop portal, which
// shows `prompt` before the desktop's first question). Needs the QGuiApplication in a
// Wayland session.
std::unique_ptr<Screen> createSystemScreen(PixelTransfer transfer = PixelTransfer::GetImage,
                                           PermissionPrompt* prompt = nullptr);

// The desktop's permission of the running session where it asks each program once and the
// question needs `prompt` first (GNOME's Wayland session); nullptr elsewhere. Needs the
// QGuiApplication.
std::unique_ptr<ScreenPermission> createSystemScreenPermission(PermissionPrompt& prompt);

}  // namespace zol
