#pragma once
// Where each output's picture lies in a capture of the whole desktop, worked out from the
// desktop's layout. No display needed.
//
// Compositors lay outputs out in logical coordinates; each output's picture has its own
// size in pixels (its logical size times its scale, turned as the user sees it). A capture
// keeps every pixel of every output as it is, so where scales differ the layout cannot be
// multiplied by one factor. The rule, the same on each axis (x told here):
//  - A comes before B on x when A lies left of B (A's logical right <= B's left) and the
//    two are side by side (their logical y ranges overlap), or when they lie diagonally
//    apart and their gap on x is at least their gap on y.
//  - B's left edge in the picture is the furthest right of every A before it: A's right
//    edge plus the logical gap between them in B's pixels. An output with none before it
//    lies at its logical distance from the desktop's left edge, in its own pixels.
//  - Then, from the right: an output that touches a later one in the layout but not in
//    the picture moves right as far as everything after it allows.
// Outputs at one scale s land at their logical position times s, exactly. In every layout
// no two outputs overlap in the picture (each pair is kept apart on one axis at least), and
// outputs that touch keep their order and side; they touch in the picture too unless
// other neighbours of different sizes make that impossible. Outputs that overlap in the
// layout (a mirrored output) overlap in the picture as well.

#include <cstddef>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "platform/screen/screen.h"

namespace zol {

struct LaidOutput {
  Rect logical;               // where the desktop's layout puts it
  int width = 0, height = 0;  // its picture, in pixels, turned as the user sees it
};

// Each output's rectangle in the capture, in the order given; the top-left of the
// rectangle holding them all is 0,0. Outputs with an empty logical rectangle are taken as
// one logical unit per pixel.
std::vector<Rect> placeOutputs(const std::vector<LaidOutput>& outputs);

// A window as its pixels lie in the capture.
struct WindowPlace {
  std::size_t output = 0;  // the output it was taken from
  Rect rect;               // the whole window, in the capture's pixels
  Rect shown;              // the part of it on that output
};

// Maps a window's logical frame into the capture through the output that holds most of it
// (`places` from placeOutputs). Each edge is rounded on its own, relative to the output's
// logical origin: round(edge * scale), the pixels a compositor draws a surface into at a
// fractional scale. The rest of a window reaching onto another output is left out: that
// output's pixels have another scale and cannot join these 1:1. nullopt when the window lies
// on no output.
std::optional<WindowPlace> placeWindow(const Rect& window, const std::vector<LaidOutput>& outputs,
                                       const std::vector<Rect>& places);

// A screen as the toolkit tells it: its logical rectangle and its scale.
struct LogicalScreen {
  Rect logical;
  double scale = 1;
};

// The outputs of a desktop picture of `width` x `height` pixels that a desktop made of
// `screens` by itself (KWin's workspace picture, the Screenshot portal's), found from its size.
// Desktops lay their screens into such a picture in one of three ways:
//  - every screen at the largest screen's scale, the logical layout times it (KWin's
//    workspace, GNOME's stage in its logical layout): the picture is the screens' logical
//    union times that scale, each edge rounded;
//  - each screen in its own pixels, placed as placeOutputs places them (wlroots' tools): the
//    picture is the rectangle holding those places;
//  - the layout itself in pixels, which the toolkit is told as it is (GNOME's physical layout,
//    its default up to GNOME 46: a monitor of 2560 x 1440 pixels at scale 2 is a screen of
//    2560 x 1440 at scale 2): the picture is the screens' union, and each output's logical
//    rectangle keeps the screen's top-left with its size divided by its scale (the size its
//    full-screen window gets).
// Each output's `scale` is then its picture's pixels per logical unit. None when no way fits
// the size, or two ways fit it with different places: a cut from pixels placed otherwise
// would be wrong.
std::vector<ScreenOutput> desktopPictureOutputs(const std::vector<LogicalScreen>& screens,
                                                int width, int height);

}  // namespace zol
