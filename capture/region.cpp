#include "capture/region.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/screen/screen_math.h"

namespace zol {
namespace {

bool holds(const Rect& r, Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

int clampInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN / 2, INT_MAX / 2));
}

}  // namespace

Rect dragSelection(Point press, Point release) {
  return Rect{std::min(press.x, release.x), std::min(press.y, release.y),
              std::max(press.x, release.x), std::max(press.y, release.y)};
}

bool isClick(const Rect& selection) { return selection.width() <= 0 || selection.height() <= 0; }

std::vector<ScreenOutput> outputsOf(const ScreenGrab& grab) {
  if (!grab.outputs.empty()) return grab.outputs;
  const Rect all{0, 0, grab.picture.width(), grab.picture.height()};
  return {ScreenOutput{all, 1, all}};
}

std::optional<Rect> windowAt(Point point, const std::vector<Rect>& framesBottomToTop) {
  for (auto it = framesBottomToTop.rbegin(); it != framesBottomToTop.rend(); ++it)
    if (it->width() > 0 && it->height() > 0 && holds(*it, point)) return *it;
  return std::nullopt;
}

std::optional<Rect> clickSelection(Point point, const std::vector<Rect>& framesBottomToTop,
                                   const std::vector<ScreenOutput>& outputs) {
  if (const auto frame = windowAt(point, framesBottomToTop)) return frame;
  for (const ScreenOutput& o : outputs)
    if (holds(o.logical, point)) return o.logical;
  return std::nullopt;
}

std::vector<Rect> regionParts(const Rect& selection, const std::vector<ScreenOutput>& outputs) {
  std::vector<Rect> parts;
  for (const ScreenOutput& o : outputs) {
    const auto common = intersect(selection, o.logical);
    if (!common) continue;
    // Each edge rounded on its own, relative to the output's logical origin (as a window's
    // frame is placed, output_placement.h).
    const auto x = [&](int e) {
      return clampInt(o.picture.left + std::llround((e - o.logical.left) * o.scale));
    };
    const auto y = [&](int e) {
      return clampInt(o.picture.top + std::llround((e - o.logical.top) * o.scale));
    };
    const Rect mapped{x(common->left), y(common->top), x(common->right), y(common->bottom)};
    if (const auto inside = intersect(mapped, o.picture)) parts.push_back(*inside);
  }
  return parts;
}

Rect partsBounds(const std::vector<Rect>& parts) {
  if (parts.empty()) return Rect{};
  Rect b = parts.front();
  for (const Rect& p : parts) {
    b.left = std::min(b.left, p.left);
    b.top = std::min(b.top, p.top);
    b.right = std::max(b.right, p.right);
    b.bottom = std::max(b.bottom, p.bottom);
  }
  return b;
}

Bitmap24 cutRegion(const Bitmap24& desktop, const std::vector<Rect>& parts, BufferPool* pool) {
  const Rect whole{0, 0, desktop.width(), desktop.height()};
  std::vector<Rect> inside;
  for (const Rect& p : parts)
    if (const auto r = intersect(p, whole)) inside.push_back(*r);
  const Rect bounds = partsBounds(inside);
  if (bounds.width() <= 0 || bounds.height() <= 0) return Bitmap24();
  Bitmap24 out = pool ? Bitmap24(bounds.width(), bounds.height(), *pool)
                      : Bitmap24(bounds.width(), bounds.height());
  for (const Rect& p : inside) {
    const std::size_t bytes = 3 * static_cast<std::size_t>(p.width());
    for (int y = p.top; y < p.bottom; ++y)
      std::memcpy(out.row(y - bounds.top) + 3 * static_cast<std::size_t>(p.left - bounds.left),
                  desktop.row(y) + 3 * static_cast<std::size_t>(p.left), bytes);
  }
  return out;
}

void RegionSelector::pointerMoved(Point at) {
  if (!finished()) pointer_ = at;
}

void RegionSelector::pressed(Point at) {
  if (state_ != State::Idle) return;
  pointer_ = at;
  anchor_ = at;
  byMouse_ = true;
  state_ = State::Selecting;
}

void RegionSelector::released(Point at) {
  if (state_ != State::Selecting || !byMouse_) return;
  pointer_ = at;
  made_ = dragSelection(anchor_, pointer_);
  state_ = State::Done;
}

bool RegionSelector::key(Key key, bool shift) {
  if (finished()) return false;
  const int step = shift ? 10 : 1;
  switch (key) {
    case Key::Escape:
      state_ = State::Cancelled;
      return true;
    case Key::Left:
      pointer_.x -= step;
      return true;
    case Key::Right:
      pointer_.x += step;
      return true;
    case Key::Up:
      pointer_.y -= step;
      return true;
    case Key::Down:
      pointer_.y += step;
      return true;
    case Key::Enter:
    case Key::Space:
      if (state_ == State::Idle) {
        anchor_ = pointer_;
        byMouse_ = false;
        state_ = State::Selecting;
      } else {
        made_ = dragSelection(anchor_, pointer_);
        state_ = State::Done;
      }
      return true;
    case Key::Other:
      break;
  }
  return false;
}

Rect RegionSelector::selection() const {
  if (state_ == State::Selecting) return dragSelection(anchor_, pointer_);
  if (state_ == State::Done) return made_;
  return Rect{};
}

}  // namespace zol
