#include "platform/screen/sway_tree.h"

#include <algorithm>

namespace zol {
namespace {

bool isWindow(const SwayNode& node) {
  if (node.type != "con" && node.type != "floating_con") return false;
  return node.pid > 0 || node.hasAppId || node.window > 0;
}

// `parent`: the node holding `node` (in its tiled or floating nodes), null for the root.
std::optional<SwayWindow> focusedWindow(const SwayNode& node, const SwayNode* parent) {
  if (node.focused && isWindow(node)) {
    Rect r = node.rect;
    const Rect& inner = node.windowRect;
    SwayWindow w;
    w.content = Rect{r.left + inner.left, r.bottom - inner.left - inner.height(),
                     r.left + inner.left + inner.width(), r.bottom - inner.left};
    w.identifier = node.foreignToplevelIdentifier;
    const int title = node.decoRect.height();
    int rows = 1;
    if (parent && parent->layout == "stacked") rows = static_cast<int>(parent->nodes.size());
    r.top -= title * std::max(rows, 1);
    if (r.width() <= 0 || r.height() <= 0) return std::nullopt;
    w.frame = r;
    return w;
  }
  for (const std::vector<SwayNode>* children : {&node.nodes, &node.floatingNodes}) {
    for (const SwayNode& child : *children) {
      if (auto w = focusedWindow(child, &node)) return w;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<SwayWindow> focusedSwayWindow(const SwayNode& root) {
  return focusedWindow(root, nullptr);
}

}  // namespace zol
