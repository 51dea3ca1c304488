#pragma once
// The region capture's question to the user: which part of the frozen desktop picture to take.
// The overlay that asks it on the screen is region_overlay_window.h.

#include <optional>

#include "base/geometry.h"
#include "platform/screen/screen.h"

namespace zol {

// The box's text where the desktop cannot show the overlay.
inline constexpr const char* kRegionUnavailableText =
    "このデスクトップでは、範囲を指定して取り込むことができません。";

class RegionPicker {
 public:
  virtual ~RegionPicker() = default;
  // Shows `grab` (a desktop picture, frozen) and waits for the user's selection: a rectangle in
  // the desktop's logical coordinates with area (a click is already turned into the window or
  // output it selects, region.h), or nullopt when the user cancelled. Throws
  // std::runtime_error with the text for the user where the desktop cannot show it, or the
  // overlay had to close.
  virtual std::optional<Rect> pick(const ScreenGrab& grab) = 0;
};

}  // namespace zol
