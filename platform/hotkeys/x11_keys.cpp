#include "platform/hotkeys/x11_keys.h"

#include <algorithm>

#include "platform/hotkeys/hotkeys.h"

namespace zol::x11 {

std::uint32_t keysymForVirtualKey(unsigned virtualKey) {
  switch (virtualKey) {
    case 0x08:
      return kKeysymBackSpace;
    case 0x09:
      return kKeysymTab;
    case 0x2C:
      return kKeysymPrint;
    default:
      break;
  }
  if (virtualKey >= 0x30 && virtualKey <= 0x39) return virtualKey;         // digits
  if (virtualKey >= 0x41 && virtualKey <= 0x5A) return virtualKey + 0x20;  // letters
  return 0;
}

bool modifierMaskFor(unsigned windowsModifiers, std::uint16_t& mask) {
  constexpr unsigned kNoRepeat = 0x4000;
  const unsigned mods = windowsModifiers & ~kNoRepeat;
  if (mods & ~(kModAlt | kModControl | kModShift | kModWin)) return false;
  std::uint16_t m = 0;
  if (mods & kModAlt) m |= kMod1Mask;
  if (mods & kModControl) m |= kControlMask;
  if (mods & kModShift) m |= kShiftMask;
  if (mods & kModWin) m |= kMod4Mask;
  mask = m;
  return true;
}

std::vector<std::uint16_t> lockVariants(std::uint16_t mask, std::uint16_t numLockMask) {
  const std::uint16_t locks[] = {0, kLockMask, numLockMask,
                                 static_cast<std::uint16_t>(kLockMask | numLockMask)};
  std::vector<std::uint16_t> out;
  for (std::uint16_t l : locks) {
    const auto v = static_cast<std::uint16_t>(mask | l);
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  }
  return out;
}

bool stateMatches(std::uint16_t state, std::uint16_t mask, std::uint16_t numLockMask) {
  const auto ignored = static_cast<std::uint16_t>(kLockMask | numLockMask);
  return (state & kAllModifierBits & ~ignored) == (mask & ~ignored);
}

}  // namespace zol::x11
