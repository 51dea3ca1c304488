/*
 * Walks sway's node tree depth first to find the focused window or to gather the frames of the
 * visible ones. Both walks hand each node its parent, because a window's title rows depend on the
 * container around it, and both get their frames from windowOf.
 */
#include "platform/screen/sway_tree.h"

#include <algorithm>
#include <utility>

namespace zol {
namespace {

// Containers that only group others share these types, so a process id, an app_id or an X11 id
// must mark a real window.
bool isWindow(const SwayNode& node) {
  if (node.type != "con" && node.type != "floating_con") return false;
  return node.pid > 0 || node.hasAppId || node.window > 0;
}

// The window `node` as the user sees it (`parent`: the node holding it, null for the root);
// nullopt when its frame is empty.
std::optional<SwayWindow> windowOf(const SwayNode& node, const SwayNode* parent) {
  Rect r = node.rect;
  const Rect& inner = node.windowRect;
  SwayWindow w;
  // Measured up from the bottom: rect 100,130 to 500,430 with a window_rect of x 2, 396 x 298
  // gives 102,130 to 498,428.
  w.content = Rect{r.left + inner.left, r.bottom - inner.left - inner.height(),
                   r.left + inner.left + inner.width(), r.bottom - inner.left};
  w.identifier = node.foreignToplevelIdentifier;
  const int title = node.decoRect.height();
  int rows = 1;
  // Three windows in a stack with 20 px titles raise the top by 60; a tabbed parent raises it by
  // 20.
  if (parent && parent->layout == "stacked") rows = static_cast<int>(parent->nodes.size());
  r.top -= title * std::max(rows, 1);
  if (r.width() <= 0 || r.height() <= 0) return std::nullopt;
  w.frame = r;
  return w;
}

std::optional<SwayWindow> focusedWindow(const SwayNode& node, const SwayNode* parent) {
  // A focused node that is no window, such as an empty workspace, does not end the search.
  if (node.focused && isWindow(node)) return windowOf(node, parent);
  for (const std::vector<SwayNode>* children : {&node.nodes, &node.floatingNodes}) {
    for (const SwayNode& child : *children) {
      if (auto w = focusedWindow(child, &node)) return w;
    }
  }
  return std::nullopt;
}

struct Shown {
  std::vector<Rect> tiled, floating, fullscreen;
};

// The shown windows under `node`; `floating`: inside a workspace's floating nodes.
void collectShown(const SwayNode& node, const SwayNode* parent, bool floating, Shown& out) {
  // Fullscreen outranks floating here, so each window lands in one list. Children are visited even
  // when their parent is not visible.
  if (isWindow(node) && node.visible) {
    if (const auto w = windowOf(node, parent))
      (node.fullscreen ? out.fullscreen : floating ? out.floating : out.tiled).push_back(w->frame);
  }
  for (const SwayNode& child : node.nodes) collectShown(child, &node, floating, out);
  for (const SwayNode& child : node.floatingNodes) collectShown(child, &node, true, out);
}

}  // namespace

std::optional<SwayWindow> focusedSwayWindow(const SwayNode& root) {
  return focusedWindow(root, nullptr);
}

std::vector<Rect> shownSwayWindowFrames(const SwayNode& root) {
  Shown shown;
  collectShown(root, nullptr, false, shown);
  std::vector<Rect> out = std::move(shown.tiled);
  out.insert(out.end(), shown.floating.begin(), shown.floating.end());
  out.insert(out.end(), shown.fullscreen.begin(), shown.fullscreen.end());
  return out;
}

}  // namespace zol
