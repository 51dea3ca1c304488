/*
 * Finds the X connection Qt holds and asks the server for screens, atoms and the active window.
 * Each request here waits for its reply, which owned() frees; a failed request yields a null reply
 * and becomes XCB_ATOM_NONE or XCB_WINDOW_NONE.
 */
#include "platform/x11/xcb_support.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

#include "platform/x11/display_name.h"

namespace zol::x11 {

xcb_connection_t* qtConnection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* native = app->nativeInterface<QNativeInterface::QX11Application>();
  return native ? native->connection() : nullptr;
}

xcb_screen_t* defaultScreen(xcb_connection_t* conn) {
  const char* display = std::getenv("DISPLAY");
  int wanted = display ? screenNumberOfDisplay(display) : 0;
  xcb_screen_t* first = nullptr;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(conn)); it.rem; xcb_screen_next(&it)) {
    if (!first) first = it.data;
    // Counts down along the walk: for ":0.1" `wanted` is 1 at the first screen and 0 at the
    // second, which is returned. A number past the last screen ends at the first one.
    if (wanted-- == 0) return it.data;
  }
  return first;
}

xcb_atom_t internAtom(xcb_connection_t* conn, const char* name) {
  auto reply = owned(xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr));
  if (!reply) return XCB_ATOM_NONE;
  return reply->atom;
}

xcb_window_t activeWindow(xcb_connection_t* conn, xcb_window_t root, xcb_atom_t activeAtom) {
  if (activeAtom == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
  const auto reply = owned(xcb_get_property_reply(
      conn, xcb_get_property(conn, 0, root, activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr));
  // The length is in bytes, so 4 means one 32-bit window id; a property that is not set has format
  // 0.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
    return XCB_WINDOW_NONE;
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace zol::x11
