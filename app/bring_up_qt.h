#pragma once
// Bringing a top-level window of the program to the user.

#include <string>

class QWidget;

namespace zol {

// Shows a top-level window and brings it to the front, also out of the minimised state
// (some window managers offer minimising even where the window asks for no such button).
// `token`: the desktop's activation token of the click that asked for the window (the tray's),
// which a Wayland compositor wants before it brings a window to the front.
void bringUp(QWidget* w, const std::string& token = {});

}  // namespace zol
