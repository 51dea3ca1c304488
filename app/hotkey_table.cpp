#include "app/hotkey_table.h"

namespace zol {

const std::array<HotkeyRow, 6> kDesktopHotkeys = {{
    {"PrintScreen", 0, kVkSnapshot},
    {"Ctrl + PrintScreen", kModControl, kVkSnapshot},
    {"Ctrl + 0 （テンキーではない）", kModControl, kVk0},
    {"Ctrl + 1 （テンキーではない）", kModControl, kVk1},
    {"Ctrl + Tab", kModControl, kVkTab},
    {"Ctrl + BackSpace", kModControl, kVkBack},
}};

const std::array<HotkeyRow, 6> kWindowHotkeys = {{
    {"Alt + PrintScreen", kModAlt, kVkSnapshot},
    {"Alt + Ctrl + PrintScreen", kModAlt | kModControl, kVkSnapshot},
    {"Alt + Ctrl + 0 （テンキーではない）", kModAlt | kModControl, kVk0},
    {"Alt + Ctrl + 1 （テンキーではない）", kModAlt | kModControl, kVk1},
    {"Alt + Ctrl + Tab", kModAlt | kModControl, kVkTab},
    {"Alt + Ctrl + BackSpace", kModAlt | kModControl, kVkBack},
}};

// The desktop's rows with Shift: no row of the other two tables has Shift, so none collides.
const std::array<HotkeyRow, 6> kRegionHotkeys = {{
    {"Shift + PrintScreen", kModShift, kVkSnapshot},
    {"Shift + Ctrl + PrintScreen", kModShift | kModControl, kVkSnapshot},
    {"Shift + Ctrl + 0 （テンキーではない）", kModShift | kModControl, kVk0},
    {"Shift + Ctrl + 1 （テンキーではない）", kModShift | kModControl, kVk1},
    {"Shift + Ctrl + Tab", kModShift | kModControl, kVkTab},
    {"Shift + Ctrl + BackSpace", kModShift | kModControl, kVkBack},
}};

void applyHotkeyChoice(const std::array<HotkeyRow, 6>& table, int choice, KeyPair& pair) {
  if (choice < 0 || choice >= static_cast<int>(table.size())) return;
  pair.mod = static_cast<std::int32_t>(table[static_cast<std::size_t>(choice)].modifiers);
  pair.key = static_cast<std::int32_t>(table[static_cast<std::size_t>(choice)].virtualKey);
}

}  // namespace zol
