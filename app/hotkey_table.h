#pragma once
// The three six-row hotkey tables (Windows modifier bits and virtual-key codes).

#include <array>
#include <cstdint>

#include "capture/hotkey_id.h"
#include "platform/hotkeys/hotkeys.h"

namespace zol {

// Windows virtual-key codes used by the tables.
inline constexpr unsigned kVkBack = 0x08, kVkTab = 0x09, kVkSnapshot = 0x2C, kVk0 = 0x30,
                          kVk1 = 0x31;

struct HotkeyRow {
  const char* text;    // the radio-group item text (UTF-8)
  unsigned modifiers;  // HotkeyModifier bits (platform/hotkeys/hotkeys.h)
  unsigned virtualKey;
};

extern const std::array<HotkeyRow, 6> kDesktopHotkeys;  // hotkey 101, RG_all
extern const std::array<HotkeyRow, 6> kWindowHotkeys;   // hotkey 102, RG_W
extern const std::array<HotkeyRow, 6> kRegionHotkeys;   // hotkey 103, RG_R

struct KeyPair {
  std::int32_t mod = 0;
  std::int32_t key = 0;
  bool operator==(const KeyPair& o) const { return mod == o.mod && key == o.key; }
};

// Sets `pair` from row `choice` of `table`; a choice outside 0..5 leaves it unchanged.
void applyHotkeyChoice(const std::array<HotkeyRow, 6>& table, int choice, KeyPair& pair);

}  // namespace zol
