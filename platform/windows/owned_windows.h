#pragma once
// Windows the program owns stay above their owner, as a modal window does on a desktop whose
// window manager links owned windows to their owner. No X11 or Qt in this header.

namespace zol {

// From now on, for every top-level window of the application:
// - when a window is shown, the windows it owns are linked to it anew for the window manager
//   (WM_TRANSIENT_FOR written again): a modal window opened while its owner was hidden is
//   otherwise taken as a free window once the owner appears, and stacked below it;
// - when a window that an open modal window blocks is shown or activated, the modal window
//   (with the modal windows between the two) is raised above it and given the focus.
// Needs the QApplication; calling it again does nothing.
void keepOwnedWindowsAboveTheirOwners();

}  // namespace zol
