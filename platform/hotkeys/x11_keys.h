#pragma once
// Mapping of the Windows key codes of the hotkey tables onto X11 keysyms and modifier
// masks. Plain numbers only, so the core library and its tests need no X11 headers.

#include <cstdint>
#include <vector>

namespace zol::x11 {

// X11 keysyms (values of <X11/keysymdef.h>).
inline constexpr std::uint32_t kKeysymBackSpace = 0xff08;
inline constexpr std::uint32_t kKeysymTab = 0xff09;
inline constexpr std::uint32_t kKeysymPrint = 0xff61;
inline constexpr std::uint32_t kKeysymNumLock = 0xff7f;
inline constexpr std::uint32_t kKeysym0 = 0x0030;

// X11 modifier masks (KeyButMask of the core protocol).
inline constexpr std::uint16_t kShiftMask = 1 << 0;
inline constexpr std::uint16_t kLockMask = 1 << 1;
inline constexpr std::uint16_t kControlMask = 1 << 2;
inline constexpr std::uint16_t kMod1Mask = 1 << 3;  // Alt
inline constexpr std::uint16_t kMod2Mask = 1 << 4;  // Num Lock on most keymaps
inline constexpr std::uint16_t kMod4Mask = 1 << 6;  // Super
inline constexpr std::uint16_t kAllModifierBits = 0xff;

// The keysym standing for a Windows virtual-key code: VK_SNAPSHOT → Print, '0'..'9' and
// 'A'..'Z' → the main-keyboard digit and the lower-case letter, VK_TAB → Tab,
// VK_BACK → BackSpace. 0 for a code without a mapping.
std::uint32_t keysymForVirtualKey(unsigned virtualKey);

// The X11 modifier mask of Windows MOD_ALT (1), MOD_CONTROL (2), MOD_SHIFT (4) and
// MOD_WIN (8); MOD_NOREPEAT (0x4000) is ignored. Returns false for any other bit.
bool modifierMaskFor(unsigned windowsModifiers, std::uint16_t& mask);

// Every combination of `mask` with Caps Lock and the Num Lock modifier, `mask` itself
// first, without repeats. The grab must cover all of them or a lit lock key kills it.
std::vector<std::uint16_t> lockVariants(std::uint16_t mask, std::uint16_t numLockMask);

// True when a key event's modifier state is `mask`, whatever the lock keys and mouse
// buttons are doing.
bool stateMatches(std::uint16_t state, std::uint16_t mask, std::uint16_t numLockMask);

}  // namespace zol::x11
