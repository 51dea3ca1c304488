#include "platform/windows/window_state_x11.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QBackingStore>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/x11/xcb_support.h"

namespace zol {
namespace {

// Rows of the window read back from the screen and compared with its own rendering, spread
// from its top to its bottom: a window manager or compositor puts a window on the screen
// whole, and a full read-back of a preview-sized window costs a few milliseconds.
constexpr int kRowsCompared = 16;

// The window's own picture of `part` (in its coordinates), B,G,R,X per pixel: what Qt last
// painted for it, where its backing store is an image of that layout (the X11 one is), else
// drawn anew.
QImage ownPicture(QWidget* window, const QRect& part) {
  QBackingStore* store = window->backingStore();
  const QPaintDevice* device = store ? store->paintDevice() : nullptr;
  if (device && device->devType() == QInternal::Image) {
    const auto* image = static_cast<const QImage*>(device);
    const QRect at(window->mapTo(window->window(), part.topLeft()), part.size());
    const QImage::Format f = image->format();
    if ((f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
         f == QImage::Format_ARGB32_Premultiplied) &&
        image->devicePixelRatio() == 1.0 && image->rect().contains(at))
      return QImage(image->constScanLine(at.y()) + static_cast<std::size_t>(at.x()) * 4, at.width(),
                    at.height(), image->bytesPerLine(), QImage::Format_RGB32);
  }
  return window->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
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

  // Atoms live as long as the server: asked for once per connection, not at every call.
  static xcb_connection_t* askedOn = nullptr;
  static xcb_atom_t state = XCB_ATOM_NONE, aboveAtom = XCB_ATOM_NONE;
  if (askedOn != c || state == XCB_ATOM_NONE || aboveAtom == XCB_ATOM_NONE) {
    state = x11::internAtom(c, "_NET_WM_STATE");
    aboveAtom = x11::internAtom(c, "_NET_WM_STATE_ABOVE");
    askedOn = c;
  }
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
  if (window->devicePixelRatioF() != 1.0) return true;
  xcb_connection_t* c = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return true;

  // The part of the window's inside that lies on the screen.
  const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
  const QRect shown = inside & QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
  if (shown.isEmpty()) return true;
  const QPoint offset = shown.topLeft() - inside.topLeft();

  // Whole rows spread from the top to the bottom of that part, all asked for at once.
  const int rows = std::min(kRowsCompared, shown.height());
  std::vector<int> ys(static_cast<std::size_t>(rows));
  std::vector<xcb_get_image_cookie_t> cookies;
  cookies.reserve(ys.size());
  for (int i = 0; i < rows; ++i) {
    ys[static_cast<std::size_t>(i)] = rows == 1 ? 0 : (shown.height() - 1) * i / (rows - 1);
    cookies.push_back(
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(shown.x()),
                      static_cast<int16_t>(shown.y() + ys[static_cast<std::size_t>(i)]),
                      static_cast<uint16_t>(shown.width()), 1, ~0u));
  }
  xcb_flush(c);
  const QImage painted = ownPicture(window, QRect(offset, shown.size()));
  bool read = true, comparable = true;
  long differing = 0;
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    const auto reply = x11::owned(xcb_get_image_reply(c, cookies[i], nullptr));
    if (!reply) read = false;
    if (!reply || !read || !comparable) continue;  // the rest is only read off the connection
    // A depth-24 root in Z format: B,G,R,X bytes per pixel, as Format_RGB32 lies in memory.
    if ((reply->depth != 24 && reply->depth != 32) ||
        xcb_get_image_data_length(reply.get()) != shown.width() * 4) {
      comparable = false;
      continue;
    }
    const auto* onScreen = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply.get()));
    if (painted.width() < shown.width() || painted.height() <= ys[i]) {
      differing += shown.width();
    } else {
      const auto* own = reinterpret_cast<const uint32_t*>(painted.constScanLine(ys[i]));
      for (int x = 0; x < shown.width(); ++x)
        if (((own[x] ^ onScreen[x]) & 0xFFFFFFu) != 0) ++differing;
    }
  }
  if (!read) return false;
  if (!comparable) return true;
  return differing * 100 <= static_cast<long>(shown.width()) * rows;
}

}  // namespace zol

namespace zol {
namespace {

bool viewable(xcb_connection_t* c, xcb_window_t w) {
  const auto attributes =
      x11::owned(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

bool goneFromScreen(QWidget* window) {
  xcb_connection_t* c = x11::qtConnection();
  if (!c || !window || !window->testAttribute(Qt::WA_WState_Created)) return true;
  xcb_window_t w = static_cast<xcb_window_t>(window->winId());
  // The window itself, then each parent up to the child of the root: the window manager's
  // frame, which it unmaps once it has seen the window go.
  for (int depth = 0; depth < 8; ++depth) {
    if (viewable(c, w)) return false;
    const auto tree = x11::owned(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root) return true;
    w = tree->parent;
  }
  return true;
}

unsigned long activeWindowId() {
  xcb_connection_t* c = x11::qtConnection();
  if (!c) return 0;
  const xcb_screen_t* screen = x11::defaultScreen(c);
  if (!screen) return 0;
  return x11::activeWindow(c, screen->root, x11::internAtom(c, "_NET_ACTIVE_WINDOW"));
}

}  // namespace zol
