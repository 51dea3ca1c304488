#pragma once
// The region capture's overlay: one frameless full-screen window per output of the frozen
// desktop picture, each showing that output's part in its own pixels (the window's device
// pixel ratio is the output's scale: nothing is resampled), darkened outside the selection,
// with the selection's size in output pixels and a loupe by the pointer. The mouse and the
// keyboard drive RegionSelector (region.h); a click picks the window under the pointer, else
// the output. On X11 the windows are kept above everything (the window manager does not
// manage them) and hold the keyboard and the mouse while they are up. On Wayland each is a
// full-screen window on its output's screen, asked to take the focus; the pointer cannot be
// moved there, so the overlay draws its own where the arrow keys put it.

#include <functional>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "capture/region_picker.h"

namespace zol {

class RegionOverlay final : public RegionPicker {
 public:
  // `windowFrames`: the desktop's top-level window frames in logical coordinates, the lowest
  // first (none where the desktop does not tell them), asked once before each overlay is shown.
  explicit RegionOverlay(std::function<std::vector<Rect>()> windowFrames = {});

  // Runs the overlay's own event loop until the selection is made or cancelled; every overlay
  // window is gone when it returns. A grab naming no outputs (a desktop whose outputs are
  // not known) cannot be shown: kRegionUnavailableText. An output that goes away while the
  // overlay is up closes it with a message.
  std::optional<Rect> pick(const ScreenGrab& grab) override;

 private:
  std::function<std::vector<Rect>()> windowFrames_;
};

}  // namespace zol
