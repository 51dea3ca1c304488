/*
 * Asks the window manager to keep a window above others, and tells whether a window's picture has
 * reached the X11 screen, both over the connection Qt already holds. The check renders the widget
 * again with grab and compares the result with the root window's pixels at the same place. Without
 * X11, or at a pixel ratio other than 1, it answers true without comparing.
 */
#include "platform/window_state_x11.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>

namespace zol {
namespace {

// The 0 (only_if_exists) lets the server create a missing atom, so XCB_ATOM_NONE comes back only
// when the request failed.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t a = reply->atom;
  std::free(reply);
  return a;
}

}  // namespace

void setKeepAbove(QWidget* window, bool above) {
  if (!window || !window->isVisible()) return;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return;

  const xcb_atom_t state = atom(c, "_NET_WM_STATE");
  const xcb_atom_t aboveAtom = atom(c, "_NET_WM_STATE_ABOVE");
  if (state == XCB_ATOM_NONE || aboveAtom == XCB_ATOM_NONE) return;

  // The EWMH request to change a mapped window's state: a client message to the root.
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = id;
  ev.type = state;
  ev.data.data32[0] = above ? 1 : 0;  // _NET_WM_STATE_ADD / _NET_WM_STATE_REMOVE
  ev.data.data32[1] = aboveAtom;
  ev.data.data32[2] = 0;
  ev.data.data32[3] = 1;  // source: a normal application
  // The window manager selects substructure redirect on the root, so this mask brings the message
  // to it.
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

bool paintedOnScreen(QWidget* window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return true;
  if (!window || !window->isVisible()) return false;
  QWindow* handle = window->windowHandle();
  if (!handle || !handle->isExposed()) return false;
  // A scaled window is not compared: its size is in logical units, the root image in device
  // pixels.
  if (window->devicePixelRatioF() != 1.0) return true;
  xcb_connection_t* c = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return true;

  // The part of the window's inside that lies on the screen.
  const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
  // Clipped because GetImage on the root fails for an area beyond its edges. A window at x = -10
  // with width 100 gives shown x = 0 and width 90, and offset.x() below becomes 10.
  const QRect shown = inside & QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
  if (shown.isEmpty()) return true;
  const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);

  xcb_get_image_reply_t* reply = xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(shown.x()),
                    static_cast<int16_t>(shown.y()), static_cast<uint16_t>(shown.width()),
                    static_cast<uint16_t>(shown.height()), ~0u),
      nullptr);
  if (!reply) return false;
  const int length = xcb_get_image_data_length(reply);
  // The walk below needs 4 bytes per pixel and no row padding: 90 x 50 pixels must give 18000
  // bytes.
  const bool fourBytes = (reply->depth == 24 || reply->depth == 32) &&
                         length == shown.width() * shown.height() * 4;
  if (!fourBytes) {
    std::free(reply);
    return true;
  }
  // A depth-24 root in Z format: B,G,R,X bytes per pixel, as Format_RGB32 lies in memory.
  const auto* screenPixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
  const QPoint offset = shown.topLeft() - inside.topLeft();
  long differing = 0;
  for (int y = 0; y < shown.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(painted.constScanLine(y + offset.y())) + offset.x();
    const uint32_t* onScreen = screenPixels + static_cast<long>(y) * shown.width();
    // The top byte is masked off, as it is padding and may differ where the colour is equal.
    for (int x = 0; x < shown.width(); ++x)
      if (((row[x] ^ onScreen[x]) & 0xFFFFFFu) != 0) ++differing;
  }
  std::free(reply);
  // Up to one percent may differ: of 90 x 50 = 4500 pixels, 45 still pass and 46 do not.
  return differing * 100 <= static_cast<long>(shown.width()) * shown.height();
}

}  // namespace zol
