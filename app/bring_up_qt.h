#pragma once
// Bringing a top-level window of the program to the user.

class QWidget;

namespace zol {

// Shows a top-level window and brings it to the front, also out of the minimised state
// (some window managers offer minimising even where the window asks for no such button).
void bringUp(QWidget* w);

}  // namespace zol
