#pragma once
// The ids of the two hotkeys, each naming the capture a press runs.

namespace zol {

inline constexpr int kHotkeyDesktop = 101;       // the whole desktop
inline constexpr int kHotkeyActiveWindow = 102;  // the active window

}  // namespace zol
