// The focused window in sway's tree: where the active-window capture on sway takes its
// frame. The trees in unit/data/sway_trees/ are sway 1.7's get_tree replies (default_border
// normal 2, titles 25 high), cut down to the members read here and a few more.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/screen/output_placement.h"
#include "platform/screen/sway_tree.h"

using zol::Rect;
using zol::SwayWindow;

namespace {

// Puts a Rect into a tuple so that EXPECT_EQ can compare all four sides at once and print them
// when they differ. Right and bottom are x + width and y + height: x 10 and width 300 give a right
// side of 310.
std::tuple<int, int, int, int> edges(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Reads one saved reply whole; name is the file's name without its extension. A file that can't be
// opened gives an empty string rather than an error, so a caller has to look for that itself.
std::string treeFile(const std::string& name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sway_trees/" + name + ".json");
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the two steps a capture needs, parsing and then the search for the focused window. Text
// that can't be parsed and a tree without a focused window both come back as nullopt, so a test
// using this can't tell the two apart.
std::optional<SwayWindow> focusedIn(const std::string& json) {
  const std::optional<zol::SwayNode> root = zol::parseSwayTree(json);
  if (!root) return std::nullopt;
  return zol::focusedSwayWindow(*root);
}

}  // namespace

// The window's frame (title rows and borders, logical) and its own surface, in sway's own
// trees. In a stacked or tabbed container the frame is the container's rectangle, as grim
// shows it (test_wayland_sway.py); a floating window's title bar sits above its rect.
TEST(SwayTree, FocusedWindowInSwaysTrees) {
  struct Case {
    const char* tree;
    const char* what;
    // Both are in logical coordinates as left, top, right, bottom. The content lies inside the
    // frame or, without any border, equals it.
    Rect frame, content;
  };
  // The frame is the content grown by borders and title rows. Stacked has two titles of 25, so its
  // content starts at 50; tabbed shares one row, so 25. Nested starts at 553 and has one title:
  // 553 + 25 = 578, with 2 of border left, right and below. With the pixel border there is no
  // title, so the top also moves by the border alone: 553 + 5 = 558. The floating frame runs on to
  // 2558, past the 1920 of the other frames: it is not clipped to the output.
  const Case kCases[] = {
      {"stacked",
       "two windows stacked: both titles above the window",
       {0, 0, 1920, 1080},
       {2, 50, 1918, 1078}},
      {"tabbed",
       "two windows tabbed: the one row of tabs above the window",
       {0, 0, 1920, 1080},
       {2, 25, 1918, 1078}},
      {"nested",
       "the lower window of a split inside a tabbed container: its own title only",
       {0, 553, 1920, 1080},
       {2, 578, 1918, 1078}},
      {"pixel_border",
       "border pixel 5: no title bar, the surface 5 inside on every side",
       {0, 553, 1920, 1080},
       {5, 558, 1915, 1075}},
      {"no_border",
       "border none: the frame is the surface",
       {0, 553, 1920, 1080},
       {0, 553, 1920, 1080}},
      {"floating",
       "a floating window, reaching beyond the output",
       {638, 315, 2558, 842},
       {640, 340, 2556, 840}},
      {"scale2_floating",
       "a floating window on an output at scale 2: logical, as sway says",
       {488, 235, 792, 462},
       {490, 260, 790, 460}},
  };
  for (const Case& c : kCases) {
    const std::string json = treeFile(c.tree);
    // Stops here when the data file is missing; otherwise the empty text would fail below as if no
    // window had the focus.
    ASSERT_FALSE(json.empty()) << c.tree;
    const std::optional<SwayWindow> w = focusedIn(json);
    // Has to be an ASSERT, since the lines below dereference w.
    ASSERT_TRUE(w) << c.what;
    EXPECT_EQ(edges(w->frame), edges(c.frame)) << c.what;
    EXPECT_EQ(edges(w->content), edges(c.content)) << c.what;
    EXPECT_EQ(w->identifier, "") << c.what;  // sway 1.7 tells none
  }
}

// At scale 2 the logical frame becomes twice its size in the output's pixels: the piece of
// grim -o's picture the scale-2 test of test_wayland_sway.py compares the capture with.
TEST(SwayTree, FrameAtScale2InTheOutputsPixels) {
  const std::optional<SwayWindow> w = focusedIn(treeFile("scale2_floating"));
  ASSERT_TRUE(w);
  // One output at the origin, 1280 x 720 logical and 2560 x 1440 in pixels, so the factor is 2 and
  // no offset comes in. The frame 488, 235, 792, 462 becomes 976, 470, 1584, 924.
  const std::vector<zol::LaidOutput> outputs = {{Rect{0, 0, 1280, 720}, 2560, 1440}};
  const std::optional<zol::WindowPlace> place =
      zol::placeWindow(w->frame, outputs, zol::placeOutputs(outputs));
  ASSERT_TRUE(place);
  EXPECT_EQ(edges(place->rect), edges(Rect{976, 470, 1584, 924}));
}

// Which node is the focused window, and when there is none.
TEST(SwayTree, WhichNodeIsTheFocusedWindow) {
  struct Case {
    const char* what;
    const char* json;
    // nullopt means that no focused window may be found; the row's identifier is then not
    // compared.
    std::optional<Rect> frame;
    const char* identifier;
  };
  // Expected frames take the title's height off the top of rect: the X11 window at y 45 with a 25
  // high title starts at 20 and ends at 45 + 200 = 245. Without a deco_rect the frame is rect
  // itself, as in the pid row. In the stacked row the focused child alone has a deco_rect, yet the
  // titles of its siblings count too: 75 - 3 * 25 = 0. The array row holds a node that would pass
  // as a focused window, so it is the missing outer object that makes it fail.
  const Case kCases[] = {
      {"an X11 window (no app_id) by its window id",
       R"({"type":"root","nodes":[{"type":"con","focused":true,"app_id":null,"window":4194307,
           "rect":{"x":10,"y":45,"width":300,"height":200},"deco_rect":{"height":25}}]})",
       Rect{10, 20, 310, 245}, ""},
      {"a window by its pid alone",
       R"({"type":"root","nodes":[{"type":"con","focused":true,"pid":77,
           "rect":{"x":0,"y":0,"width":100,"height":50}}]})",
       Rect{0, 0, 100, 50}, ""},
      {"the identifier for its own pixels, where sway tells it",
       R"({"type":"root","nodes":[{"type":"workspace","nodes":[],"floating_nodes":[
           {"type":"floating_con","focused":true,"app_id":"foot",
            "foreign_toplevel_identifier":"0a1b2c","rect":{"x":5,"y":30,"width":40,"height":20},
            "deco_rect":{"x":5,"y":5,"width":40,"height":25}}]}]})",
       Rect{5, 5, 45, 50}, "0a1b2c"},
      {"a stacked container's three titles",
       R"({"type":"con","layout":"stacked","nodes":[{"type":"con","app_id":"a"},
           {"type":"con","app_id":"b"},{"type":"con","focused":true,"app_id":"c",
            "rect":{"x":0,"y":75,"width":800,"height":525},"deco_rect":{"height":25}}]})",
       Rect{0, 0, 800, 600}, ""},
      {"a focused split container holds no window of its own",
       R"({"type":"root","nodes":[{"type":"con","focused":true,"layout":"splith",
           "rect":{"x":0,"y":0,"width":800,"height":600},
           "nodes":[{"type":"con","app_id":"a","rect":{"x":0,"y":0,"width":400,"height":600}}]}]})",
       std::nullopt, ""},
      {"a focused workspace", R"({"type":"workspace","focused":true,"nodes":[]})", std::nullopt,
       ""},
      {"a window of no width",
       R"({"type":"root","nodes":[{"type":"con","focused":true,"app_id":"a",
           "rect":{"x":0,"y":0,"width":0,"height":50}}]})",
       std::nullopt, ""},
      {"no JSON object", R"([{"type":"con","focused":true,"app_id":"a"}])", std::nullopt, ""},
      {"no JSON", "i3-ipc", std::nullopt, ""},
  };
  for (const Case& c : kCases) {
    const std::optional<SwayWindow> w = focusedIn(c.json);
    // Compares presence both ways, so a window found where none is expected fails as well. After
    // it, a set w means that c.frame is set too and may be dereferenced below.
    ASSERT_EQ(w.has_value(), c.frame.has_value()) << c.what;
    if (!w) continue;
    EXPECT_EQ(edges(w->frame), edges(*c.frame)) << c.what;
    EXPECT_EQ(w->identifier, c.identifier) << c.what;
  }
}

// The frames a click on the region overlay picks from: the shown windows, the lowest first.
TEST(SwayTree, ShownWindowFramesLowestFirst) {
  struct Case {
    const char* what;
    const char* json;
    // In the order expected back, the lowest window first; empty when no window is shown.
    std::vector<Rect> frames;
  };
  // Tops again lose the title: the floating window at y 125 starts at 100. Both tabs have the same
  // rect, so the single frame expected shows that the hidden one was dropped, and the shared row
  // of tabs is taken off once: 25 - 25 = 0. The fullscreen window comes first in the tree but last
  // in the result, so the order is by layer across both outputs and not plain tree order.
  const Case kCases[] = {
      {"tiled windows in tree order, then a floating one above them",
       R"({"type":"root","nodes":[{"type":"output","nodes":[{"type":"workspace","visible":true,
           "nodes":[{"type":"con","app_id":"a","visible":true,
                     "rect":{"x":0,"y":25,"width":960,"height":1055},"deco_rect":{"height":25}},
                    {"type":"con","app_id":"b","visible":true,
                     "rect":{"x":960,"y":25,"width":960,"height":1055},"deco_rect":{"height":25}}],
           "floating_nodes":[{"type":"floating_con","app_id":"c","visible":true,
                     "rect":{"x":100,"y":125,"width":300,"height":200},"deco_rect":{"height":25}}]}]}]})",
       {Rect{0, 0, 960, 1080}, Rect{960, 0, 1920, 1080}, Rect{100, 100, 400, 325}}},
      {"a hidden workspace and a hidden tab are left out",
       R"({"type":"root","nodes":[{"type":"output","nodes":[
           {"type":"workspace","visible":false,"nodes":[{"type":"con","app_id":"a","visible":false,
             "rect":{"x":0,"y":0,"width":50,"height":50}}]},
           {"type":"workspace","visible":true,"nodes":[{"type":"con","layout":"tabbed","nodes":[
             {"type":"con","app_id":"b","visible":false,"rect":{"x":0,"y":25,"width":80,"height":55},
              "deco_rect":{"height":25}},
             {"type":"con","app_id":"c","visible":true,"rect":{"x":0,"y":25,"width":80,"height":55},
              "deco_rect":{"height":25}}]}]}]}]})",
       {Rect{0, 0, 80, 80}}},
      {"a fullscreen window above the floating ones, on two outputs",
       R"({"type":"root","nodes":[
           {"type":"output","nodes":[{"type":"workspace","visible":true,"nodes":[
             {"type":"con","app_id":"a","visible":true,"fullscreen_mode":1,
              "rect":{"x":0,"y":0,"width":1280,"height":720}}]}]},
           {"type":"output","nodes":[{"type":"workspace","visible":true,"floating_nodes":[
             {"type":"floating_con","app_id":"b","visible":true,
              "rect":{"x":1300,"y":50,"width":100,"height":100}}]}]}]})",
       {Rect{1300, 50, 1400, 150}, Rect{0, 0, 1280, 720}}},
      {"split containers and workspaces are no windows",
       R"({"type":"root","nodes":[{"type":"workspace","visible":true,
           "rect":{"x":0,"y":0,"width":800,"height":600},"nodes":[{"type":"con","visible":true,
           "layout":"splitv","rect":{"x":0,"y":0,"width":800,"height":600}}]}]})",
       {}},
  };
  for (const Case& c : kCases) {
    // Parsed here and not through focusedIn, because no node in these trees has the focus.
    const std::optional<zol::SwayNode> root = zol::parseSwayTree(c.json);
    // Keeps a tree that failed to parse apart from one without windows; the last row expects an
    // empty list and could not show the difference.
    ASSERT_TRUE(root) << c.what;
    const std::vector<Rect> frames = zol::shownSwayWindowFrames(*root);
    // Ends the test when the counts differ, so that the loop below can index both lists with the
    // same i.
    ASSERT_EQ(frames.size(), c.frames.size()) << c.what;
    for (std::size_t i = 0; i < frames.size(); ++i)
      EXPECT_EQ(edges(frames[i]), edges(c.frames[i])) << c.what << ", frame " << i;
  }
}
