/*
 * Turns a desktop layout given in logical units, where each output may have its own scale, into
 * pixel rectangles, and carries window rectangles across into them. Placement runs once for x and
 * once for y: each axis orders the outputs by their logical positions, lays them out in pixels,
 * closes gaps the scales opened and starts the result at 0. The same placement also serves as one
 * of three candidate arrangements when a desktop picture of known size has to be matched to its
 * screens; that match is given only when a single distinct arrangement fits. Results keep the
 * order of the input lists, so callers pair them by index.
 */
#include "platform/screen/output_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "platform/screen/screen_math.h"

namespace zol {
namespace {

// One axis of the layout: an output's logical span on it and across it, and its pixels.
struct Span {
  int lo = 0, hi = 0;            // on the axis
  int crossLo = 0, crossHi = 0;  // across it
  int pixels = 0;
  // Worked out for each axis on its own: 3840 pixels over 1920 units give 2.
  double scale = 1;  // pixels per logical unit
};

// The result has a positive width and height even for an output of 0 pixels, and the divisions by
// logical size in spans() and placeWindow() depend on that.
Rect logicalOf(const LaidOutput& o) {
  Rect r = o.logical;
  // An output the layout gives no size is taken at one logical unit per pixel.
  if (r.width() <= 0 || r.height() <= 0)
    r = Rect{r.left, r.top, r.left + std::max(o.width, 1), r.top + std::max(o.height, 1)};
  return r;
}

std::vector<Span> spans(const std::vector<LaidOutput>& outputs, bool onX) {
  std::vector<Span> s;
  for (const LaidOutput& o : outputs) {
    const Rect r = logicalOf(o);
    Span a = onX ? Span{r.left, r.right, r.top, r.bottom, std::max(o.width, 0)}
                 : Span{r.top, r.bottom, r.left, r.right, std::max(o.height, 0)};
    a.scale = static_cast<double>(a.pixels) / (a.hi - a.lo);
    s.push_back(a);
  }
  return s;
}

// Strict comparisons: outputs that merely share an edge or a corner do not overlap.
bool crossOverlap(const Span& a, const Span& b) {
  return a.crossLo < b.crossHi && b.crossLo < a.crossHi;
}

// Does `a` come before `b` on this axis? Side by side, or diagonally apart with this axis
// taking the pair (x on a tie: `onX`).
bool before(const Span& a, const Span& b, bool onX) {
  if (a.hi > b.lo) return false;
  if (crossOverlap(a, b)) return true;
  const int gap = b.lo - a.hi;
  // One of the two differences is negative or both are 0, so the larger is the real distance. With
  // 100 units apart on x and 50 on y, x orders the pair and y leaves it unordered.
  const int crossGap = std::max(b.crossLo - a.crossHi, a.crossLo - b.crossHi);
  return onX ? gap >= crossGap : gap > crossGap;
}

// A gap has no pixels of its own, so it is measured at the scale of the output after it: 100 units
// before an output at scale 2 become 200 pixels.
long long gapPixels(const Span& a, const Span& b) { return std::llround((b.lo - a.hi) * b.scale); }

std::vector<long long> placeAxis(const std::vector<LaidOutput>& outputs, bool onX) {
  const std::vector<Span> s = spans(outputs, onX);
  const std::size_t n = s.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Whatever comes before an output starts further left, so this order places it first.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return s[a].lo < s[b].lo; });
  int lowest = std::numeric_limits<int>::max();
  for (const Span& a : s) lowest = std::min(lowest, a.lo);

  std::vector<long long> pos(n, 0);
  // before() needs a.hi <= b.lo and spans are never empty, so everything before b starts further
  // left and already has its position here.
  for (const std::size_t b : order) {
    bool after = false;
    long long at = 0;
    for (std::size_t a = 0; a < n; ++a) {
      if (a == b || !before(s[a], s[b], onX)) continue;
      // The predecessor that reaches furthest decides, so b overlaps none of them in pixels.
      at = after ? std::max(at, pos[a] + s[a].pixels + gapPixels(s[a], s[b]))
                 : pos[a] + s[a].pixels + gapPixels(s[a], s[b]);
      after = true;
    }
    // With nothing before it, an output keeps its distance from the lowest edge, at its own scale.
    pos[b] = after ? at : std::llround((s[b].lo - lowest) * s[b].scale);
  }
  // From the far end back: an output that touches a later one in the layout but not here
  // moves on as far as everything after it allows.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    // Example: two outputs span 0 to 1000, one above the other, at scales 1 and 2, and a third
    // touches both at 1000. The first pass puts the third at 2000, leaving the scale 1 output
    // ending at 1000; here it moves to 1000 and touches again.
    const std::size_t a = *it;
    bool loose = false;
    long long limit = std::numeric_limits<long long>::max();
    for (std::size_t b = 0; b < n; ++b) {
      if (b == a || !before(s[a], s[b], onX)) continue;
      // Going backwards, pos[b] is already final, so moving up to this limit cannot push a into a
      // later output or eat into a gap.
      limit = std::min(limit, pos[b] - gapPixels(s[a], s[b]) - s[a].pixels);
      if (s[a].hi == s[b].lo && crossOverlap(s[a], s[b]) && pos[a] + s[a].pixels != pos[b])
        loose = true;
    }
    if (loose && limit > pos[a]) pos[a] = limit;
  }
  if (n) {
    // The moves above may leave no output at 0. The check on n is needed because min_element has
    // nothing to point at in an empty list.
    const long long least = *std::min_element(pos.begin(), pos.end());
    for (long long& p : pos) p -= least;
  }
  return pos;
}

int clampInt(long long v) {
  return static_cast<int>(
      std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

std::vector<Rect> placeOutputs(const std::vector<LaidOutput>& outputs) {
  const std::vector<long long> xs = placeAxis(outputs, true);
  const std::vector<long long> ys = placeAxis(outputs, false);
  std::vector<Rect> places;
  for (std::size_t i = 0; i < outputs.size(); ++i)
    places.push_back(Rect{clampInt(xs[i]), clampInt(ys[i]),
                          clampInt(xs[i] + std::max(outputs[i].width, 0)),
                          clampInt(ys[i] + std::max(outputs[i].height, 0))});
  return places;
}

std::optional<WindowPlace> placeWindow(const Rect& window, const std::vector<LaidOutput>& outputs,
                                       const std::vector<Rect>& places) {
  std::optional<std::size_t> best;
  long long bestArea = 0;
  for (std::size_t i = 0; i < outputs.size() && i < places.size(); ++i) {
    const auto common = intersect(window, logicalOf(outputs[i]));
    if (!common) continue;
    const long long area = static_cast<long long>(common->width()) * common->height();
    // Strictly greater: on equal areas the earlier output wins, and a window that meets no output
    // gets no place.
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (!best) return std::nullopt;
  const Rect logical = logicalOf(outputs[*best]);
  const Rect& place = places[*best];
  const double sx = static_cast<double>(place.width()) / logical.width();
  const double sy = static_cast<double>(place.height()) / logical.height();
  // All edges use the chosen output's scale, even those lying beyond it. With logical left 1920,
  // pixel left 1920 and scale 2, an edge at 2020 lands on 2120.
  const auto x = [&](int e) {
    return clampInt(place.left + std::llround((e - logical.left) * sx));
  };
  const auto y = [&](int e) { return clampInt(place.top + std::llround((e - logical.top) * sy)); };
  WindowPlace w;
  w.output = *best;
  w.rect = Rect{x(window.left), y(window.top), x(window.right), y(window.bottom)};
  const auto shown = intersect(w.rect, place);
  if (!shown) return std::nullopt;
  w.shown = *shown;
  return w;
}

namespace {

bool sameOutputs(const std::vector<ScreenOutput>& a, const std::vector<ScreenOutput>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i].logical == b[i].logical) || !(a[i].picture == b[i].picture) ||
        std::abs(a[i].scale - b[i].scale) > 1e-9)
      return false;
  return true;
}

int scaled(int logical, double factor) { return static_cast<int>(std::llround(logical * factor)); }

}  // namespace

// Two 1920x1080 screens side by side at scales 1 and 2 make 7680x2160 at the largest scale,
// 5760x2160 in their own pixels and 3840x1080 as the plain layout, so the size tells them apart.
// An empty result means that no arrangement fits or that several different ones do.
std::vector<ScreenOutput> desktopPictureOutputs(const std::vector<LogicalScreen>& screens,
                                                int width, int height) {
  if (screens.empty() || width <= 0 || height <= 0) return {};
  Rect all = screens.front().logical;
  for (const LogicalScreen& s : screens) {
    // Written as a negation so that a NaN scale is refused too.
    if (s.logical.width() <= 0 || s.logical.height() <= 0 || !(s.scale > 0)) return {};
    all = Rect{std::min(all.left, s.logical.left), std::min(all.top, s.logical.top),
               std::max(all.right, s.logical.right), std::max(all.bottom, s.logical.bottom)};
  }
  std::vector<std::vector<ScreenOutput>> fits;
  const auto fitting = [&](std::vector<ScreenOutput> outputs) {
    // When every scale is 1 the candidates coincide; counting them once keeps that from looking
    // ambiguous.
    for (const auto& f : fits)
      if (sameOutputs(f, outputs)) return;
    fits.push_back(std::move(outputs));
  };

  // Every screen at the largest scale.
  double f = 0;
  for (const LogicalScreen& s : screens) f = std::max(f, s.scale);
  if (scaled(all.width(), f) == width && scaled(all.height(), f) == height) {
    std::vector<ScreenOutput> outputs;
    for (const LogicalScreen& o : screens) {
      const Rect& l = o.logical;
      // Edges are rounded, not sizes, so neighbours sharing an edge stay joined: 1366 units from
      // the left at 1.25 is 1708 for both.
      outputs.push_back(
          ScreenOutput{l, f,
                       Rect{scaled(l.left - all.left, f), scaled(l.top - all.top, f),
                            scaled(l.right - all.left, f), scaled(l.bottom - all.top, f)}});
    }
    fitting(std::move(outputs));
  }

  // Each screen in its own pixels.
  std::vector<LaidOutput> laid;
  for (const LogicalScreen& o : screens)
    laid.push_back(LaidOutput{o.logical, scaled(o.logical.width(), o.scale),
                              scaled(o.logical.height(), o.scale)});
  const std::vector<Rect> places = placeOutputs(laid);
  // placeOutputs() starts both axes at 0, so the furthest edges are the size of the whole picture.
  int right = 0, bottom = 0;
  for (const Rect& r : places) {
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
  }
  if (right == width && bottom == height) {
    std::vector<ScreenOutput> outputs;
    for (std::size_t i = 0; i < screens.size(); ++i)
      outputs.push_back(ScreenOutput{screens[i].logical, screens[i].scale, places[i]});
    fitting(std::move(outputs));
  }

  // The layout in pixels.
  if (all.width() == width && all.height() == height) {
    std::vector<ScreenOutput> outputs;
    for (const LogicalScreen& o : screens) {
      const Rect& p = o.logical;
      // Here the given rectangle already counts pixels, so the logical size is derived from it:
      // 3840 wide at scale 2 becomes 1920, with the corner left where it was.
      outputs.push_back(ScreenOutput{
          Rect{p.left, p.top, p.left + scaled(p.width(), 1 / o.scale),
               p.top + scaled(p.height(), 1 / o.scale)},
          o.scale,
          Rect{p.left - all.left, p.top - all.top, p.right - all.left, p.bottom - all.top}});
    }
    fitting(std::move(outputs));
  }
  if (fits.size() != 1) return {};
  return fits.front();
}

}  // namespace zol
