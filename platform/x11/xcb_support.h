#pragma once
// Small helpers shared by the X11 services (included by *_x11.cpp files only).

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace zol::x11 {

template <class T>
using XcbPtr = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
XcbPtr<T> owned(T* p) {
  return XcbPtr<T>(p, &std::free);
}

// Qt's own connection when the application runs on the xcb platform, else nullptr.
xcb_connection_t* qtConnection();

// The screen the process works on: DISPLAY's screen number, else the first one.
xcb_screen_t* defaultScreen(xcb_connection_t* conn);

// The atom of `name`, created when missing; XCB_ATOM_NONE on failure.
xcb_atom_t internAtom(xcb_connection_t* conn, const char* name);

// The window the window manager calls active: `root`'s _NET_ACTIVE_WINDOW (`activeAtom`, that
// atom), or XCB_WINDOW_NONE where it names none.
xcb_window_t activeWindow(xcb_connection_t* conn, xcb_window_t root, xcb_atom_t activeAtom);

}  // namespace zol::x11
