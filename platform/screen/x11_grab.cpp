// The grab of the X11 screen, built on its region queries. Standard C++ only: the capture
// job's tests run it over fake queries.

#include "base/buffer_pool.h"
#include "platform/screen/screen_math.h"
#include "platform/screen/screen_x11.h"

namespace zol {

std::optional<ScreenGrab> X11Screen::grab(CaptureTarget target,
                                          const std::function<void()>& taken) {
  std::optional<Rect> region;
  if (target == CaptureTarget::ActiveWindow) {
    region = activeWindowFrame();
    // No active window, or a frame without area: the whole desktop instead.
    if (region && (region->width() <= 0 || region->height() <= 0)) region.reset();
  }
  const std::optional<Rect> desktop = desktopRect();
  if (!region) region = desktop;
  if (!region || region->width() <= 0 || region->height() <= 0) return std::nullopt;

  // The copy sets every byte, so the bitmap's are left as they come (an earlier capture's
  // when the pool kept a block). A fresh block (the first capture after an idle spell) has
  // its pages made present on a second thread while the copy waits for the screen's pixels.
  ScreenGrab grab{
      Bitmap24(region->width(), region->height(), captureBufferPool(), Bitmap24::Unset{}), Rect{}};
  {
    const PagesInBackground pages(grab.picture.block());
    bool told = false;
    const std::function<void()> once = [&] {
      if (told) return;
      told = true;
      if (taken) taken();
    };
    if (!copy(*region, grab.picture, once)) return std::nullopt;
    once();  // a copy that reads and converts in one step has not told it
  }
  // A desktop's outputs: its monitors, where the picture holds them (no scale on X11).
  if (target == CaptureTarget::Desktop) {
    for (const Rect& m : monitors()) {
      const Rect picture{m.left - region->left, m.top - region->top, m.right - region->left,
                         m.bottom - region->top};
      if (m.width() > 0 && m.height() > 0) grab.outputs.push_back(ScreenOutput{m, 1, picture});
    }
    if (grab.outputs.empty())
      grab.outputs.push_back(
          ScreenOutput{*region, 1, Rect{0, 0, region->width(), region->height()}});
  }
  // Parts of a window frame beyond the screen's edge are white.
  if (const auto part = desktop ? intersect(*region, *desktop) : std::nullopt)
    grab.copied = Rect{part->left - region->left, part->top - region->top,
                       part->right - region->left, part->bottom - region->top};
  return grab;
}

}  // namespace zol
