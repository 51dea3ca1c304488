#pragma once
// A small panel of the program's own at the bottom right of an output, above every window,
// never taking the focus, drawn from a widget that is not shown itself (the countdown of a
// delayed capture, capture/countdown_window.h). Offered where a window cannot keep itself
// above or out of the focus, but the compositor has a layer for such panels: wlr-layer-shell
// (sway, KWin; corner_panel_layer_wayland.cpp). Elsewhere there is none, and the widget shows
// itself as a window.

#include <functional>
#include <memory>

class QWidget;

namespace zol {

class CornerPanel {
 public:
  virtual ~CornerPanel() = default;

  // Shows `content` as it draws itself, at its present size, or draws it anew when shown.
  virtual void show(QWidget& content) = 0;
  // Takes the panel away and returns once the compositor has carried that out (bounded), so
  // that a picture taken next never has it in it.
  virtual void hide() = 0;
  virtual bool shown() const = 0;

  // A click of the left button (pressed and released on the panel), at the release's point
  // in the content's own coordinates.
  std::function<void(int x, int y)> onClick;
};

// The session's panel, chosen once at start: a layer surface where the compositor offers
// wlr-layer-shell (ZOL_SERVICES "countdown=layer"), else null ("countdown=window" forces
// null). `margin` is kept from the work area's right and bottom edges.
std::unique_ptr<CornerPanel> createSystemCornerPanel(int margin);

}  // namespace zol
