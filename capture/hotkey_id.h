#pragma once
// The ids of the hotkeys, each naming the capture a press runs.

namespace zol {

inline constexpr int kHotkeyDesktop = 101;       // the whole desktop
inline constexpr int kHotkeyActiveWindow = 102;  // the active window
inline constexpr int kHotkeyRegion = 103;        // a region the user selects on the desktop
inline constexpr int kHotkeyLastRegion = 104;    // the last region again (no key of its own)

}  // namespace zol
