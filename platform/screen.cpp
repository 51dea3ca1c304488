#include "platform/screen.h"

#include "platform/screen_math.h"

namespace zol {

std::optional<ScreenGrab> Screen::grab(CaptureTarget target) {
  std::optional<Rect> region;
  if (target == CaptureTarget::ActiveWindow) {
    region = activeWindowFrame();
    // No active window, or a frame without area: the whole desktop instead.
    if (region && (region->width() <= 0 || region->height() <= 0)) region.reset();
  }
  const std::optional<Rect> desktop = desktopRect();
  if (!region) region = desktop;
  if (!region || region->width() <= 0 || region->height() <= 0) return std::nullopt;

  // White; its bytes are those of an earlier capture's picture when one is kept.
  ScreenGrab grab{Bitmap24(region->width(), region->height(), captureBufferPool()), Rect{}};
  if (!copy(*region, grab.picture)) return std::nullopt;
  // Parts of a window frame beyond the screen's edge keep the bitmap's white.
  if (const auto part = desktop ? intersect(*region, *desktop) : std::nullopt)
    grab.copied = Rect{part->left - region->left, part->top - region->top,
                       part->right - region->left, part->bottom - region->top};
  return grab;
}

}  // namespace zol
