#pragma once
// The region capture's rules, without a display: the rectangle a drag selects, what a click
// selects, the parts of the desktop picture a selection covers on each output, the picture cut
// from them, and the overlay's keyboard and mouse states.
//
// Selections are in logical (desktop) coordinates. Each output's part is taken in that
// output's own pixels (logical times its scale, each edge rounded on its own relative to the
// output's logical origin), where the desktop picture holds it: parts of outputs of different
// scales keep their pixels 1:1 and lie as in the desktop capture. The file is the smallest
// rectangle holding every part, white elsewhere.

#include <optional>
#include <vector>

#include "base/bitmap24.h"
#include "base/buffer_pool.h"
#include "base/geometry.h"
#include "platform/screen/screen.h"

namespace zol {

// The rectangle from the press point up to, not including, the release point, for a drag in
// any direction: 300,200 to 700,500 gives 400 x 300 at 300,200.
Rect dragSelection(Point press, Point release);

// A selection without width or height: a click.
bool isClick(const Rect& selection);

// The grab's outputs, or where it names none one output covering the whole picture at scale
// 1 (its logical rectangle the picture's own).
std::vector<ScreenOutput> outputsOf(const ScreenGrab& grab);

// The window a click at `point` selects: the topmost of `framesBottomToTop` (window frames in
// stacking order, the lowest first) that holds the point; nullopt when none does.
std::optional<Rect> windowAt(Point point, const std::vector<Rect>& framesBottomToTop);

// What a click selects: the frame of the window under the point, else the output under it;
// nullopt when the point is on no output.
std::optional<Rect> clickSelection(Point point, const std::vector<Rect>& framesBottomToTop,
                                   const std::vector<ScreenOutput>& outputs);

// The part of the desktop picture `selection` covers on each output, in the picture's pixels,
// in the order of `outputs`; outputs it misses have no part.
std::vector<Rect> regionParts(const Rect& selection, const std::vector<ScreenOutput>& outputs);

// The smallest rectangle holding every part (an empty one for none).
Rect partsBounds(const std::vector<Rect>& parts);

// The picture of `parts` (from regionParts) cut from `desktop`: each part at its place in
// the bounds, white elsewhere (parts clipped to the picture). Empty when no part has area.
// Its bytes come from `pool` when given.
Bitmap24 cutRegion(const Bitmap24& desktop, const std::vector<Rect>& parts,
                   BufferPool* pool = nullptr);

// The overlay's states for one selection, driven by the mouse and the keyboard. The pointer
// and every rectangle are in logical coordinates.
//   Idle       nothing pressed yet; the pointer moves freely
//   Selecting  from the anchor (the press, or Enter/Space) to the pointer
//   Done       the selection is made (a click when it has no area: see clickSelection)
//   Cancelled  Esc
// The arrow keys move the pointer by one unit, ten with Shift. A left press starts a
// selection, its release ends it at once; Enter or Space starts one from the keyboard, and
// ends one either way.
class RegionSelector {
 public:
  enum class State { Idle, Selecting, Done, Cancelled };
  enum class Key { Escape, Left, Right, Up, Down, Enter, Space, Other };

  explicit RegionSelector(Point pointer) : pointer_(pointer) {}

  void pointerMoved(Point at);
  void pressed(Point at);   // the left button
  void released(Point at);  // the left button
  // True when the key was one of the overlay's; the pointer may have moved (see pointer()).
  bool key(Key key, bool shift);

  State state() const { return state_; }
  bool finished() const { return state_ == State::Done || state_ == State::Cancelled; }
  Point pointer() const { return pointer_; }
  // The selection as it stands: while Selecting, from the anchor to the pointer; once Done,
  // the one made; empty otherwise.
  Rect selection() const;

 private:
  State state_ = State::Idle;
  Point pointer_;
  Point anchor_;
  bool byMouse_ = false;
  Rect made_;
};

}  // namespace zol
