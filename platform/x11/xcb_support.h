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

}  // namespace zol::x11
