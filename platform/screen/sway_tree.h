#pragma once
// The focused window in sway's tree (the reply to get_tree), where the user sees it, and the
// frames of every window shown. No Qt
// and no Wayland in this header; the JSON is read in sway_tree_qt.cpp.
//
// sway's rectangles are logical (the outputs' scales are left to output_placement.h). A
// window's rect holds its borders but not its title bar: sway reports the title bar's
// height apart (deco_rect) and moves rect down by it, and under a stacked container by
// every sibling's title row, which sway draws above each window of the stack. Under a
// tabbed container the one row of tabs sits above the window. window_rect places the
// window's own surface in rect: the side border's width as x, and (with a title bar) 0 as
// y, so the surface is found one side border above the rect's bottom.

#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"

namespace zol {

// The parts of one node of sway's tree that place a window.
struct SwayNode {
  std::string type;    // "root", "output", "workspace", "con", "floating_con"
  std::string layout;  // "splith", "splitv", "stacked", "tabbed", ...
  bool focused = false;
  bool visible = false;     // sway's "visible": shown on its output now
  bool fullscreen = false;  // fullscreen_mode other than 0
  int pid = 0;
  bool hasAppId = false;  // app_id is a string: a Wayland client's window
  int window = 0;         // an X11 window's id (XWayland), 0 for others
  // sway's x, y, width and height as edges.
  Rect rect, windowRect, decoRect;
  std::string foreignToplevelIdentifier;  // "foreign_toplevel_identifier", where sway tells it
  std::vector<SwayNode> nodes, floatingNodes;
};

struct SwayWindow {
  Rect frame;              // as the user sees it: title bar and borders
  Rect content;            // the window's own surface
  std::string identifier;  // its ext-foreign-toplevel-list identifier, where sway tells it
};

// The focused window of the tree under `root`, with its title rows; nullopt when no window
// is focused or its frame is empty.
std::optional<SwayWindow> focusedSwayWindow(const SwayNode& root);

// The frames of the windows shown now (visible, as sway says: the shown workspace of each
// output, the shown tab of a tabbed or stacked container), in the order they are stacked, the
// lowest first: the tiled windows, then the floating ones as sway raised them, then a
// fullscreen one. Logical, with their title rows, as focusedSwayWindow's frame.
std::vector<Rect> shownSwayWindowFrames(const SwayNode& root);

// The frames of the windows shown now on the sway of this user (shownSwayWindowFrames of its
// tree); none where no sway answers.
std::vector<Rect> swayWindowFrames();

// sway's get_tree reply as nodes; nullopt when it is no JSON object.
std::optional<SwayNode> parseSwayTree(const std::string& json);

}  // namespace zol
