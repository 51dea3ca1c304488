#pragma once
// The screen of an X11 session: the X root window, which the program reads by itself, region
// by region. No xcb in this header: the grab built on the three region queries
// (x11_grab.cpp) is standard C++, so the capture job's tests run it over fake queries, and
// the end-to-end probe asks the queries of the real root window (screen_x11.cpp).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/bitmap24.h"
#include "base/geometry.h"
#include "platform/screen/screen.h"

namespace zol {

class X11Screen : public Screen {
 public:
  // Asks the three queries below: the active window's frame (none, or one without area: the
  // whole desktop), then a copy of the screen into a bitmap of its size. Parts of the frame
  // beyond the screen's edge are white. `taken` as Screen::grab says: told by the copy once
  // it has read the screen's pixels, else once the copy is done.
  std::optional<ScreenGrab> grab(CaptureTarget target, const std::function<void()>& taken) final;
  // The whole desktop (the root window) in screen coordinates; nullopt when no display.
  virtual std::optional<Rect> desktopRect() = 0;
  // The visible frame of the active window in screen coordinates, or nullopt when there is
  // no active window (or it vanished).
  virtual std::optional<Rect> activeWindowFrame() = 0;
  // Copies the screen area `region` into `into` (already sized region.width() x height()),
  // setting every byte of it: the pixels of the part of the region on the screen, white for
  // the rest (and the rows' padding), whatever `into` held before. False when the screen
  // cannot be read or `into` has another size. `taken`, when set, is called at most once,
  // as soon as the screen's pixels are read and only their conversion is left (a copy that
  // reads and converts in one step may not call it).
  virtual bool copy(const Rect& region, Bitmap24& into, const std::function<void()>& taken) = 0;
  // The desktop's monitors (RandR), in screen coordinates; empty where the server does not
  // say. A desktop grab's outputs are these (scale 1), or the whole desktop as one.
  virtual std::vector<Rect> monitors() { return {}; }
  // The visible frames of the top-level windows the window manager lists
  // (_NET_CLIENT_LIST_STACKING), in stacking order, the lowest first, in screen coordinates.
  virtual std::vector<Rect> windowFrames() { return {}; }
};

// The X root window, through a connection of its own to $DISPLAY (Qt's connection when that
// reaches another screen than Qt's). Without any X display every query answers "no screen".
// Needs no QGuiApplication.
std::unique_ptr<X11Screen> createX11Screen(PixelTransfer transfer = PixelTransfer::GetImage);

}  // namespace zol
