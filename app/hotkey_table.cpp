#include "app/hotkey_table.h"

namespace zol {

const std::array<HotkeyRow, 6> kDesktopHotkeys = {{
    {"PrintScreen", 0, kVkSnapshot},
    {"Ctrl + PrintScreen", kModCtrl, kVkSnapshot},
    {"Ctrl + 0 （テンキーではない）", kModCtrl, kVk0},
    {"Ctrl + 1 （テンキーではない）", kModCtrl, kVk1},
    {"Ctrl + Tab", kModCtrl, kVkTab},
    {"Ctrl + BackSpace", kModCtrl, kVkBack},
}};

const std::array<HotkeyRow, 6> kWindowHotkeys = {{
    {"Alt + PrintScreen", kModAltOnly, kVkSnapshot},
    {"Alt + Ctrl + PrintScreen", kModAltCtrl, kVkSnapshot},
    {"Alt + Ctrl + 0 （テンキーではない）", kModAltCtrl, kVk0},
    {"Alt + Ctrl + 1 （テンキーではない）", kModAltCtrl, kVk1},
    {"Alt + Ctrl + Tab", kModAltCtrl, kVkTab},
    {"Alt + Ctrl + BackSpace", kModAltCtrl, kVkBack},
}};

void applyHotkeyChoice(const std::array<HotkeyRow, 6>& table, int choice, KeyPair& pair) {
  if (choice < 0 || choice >= static_cast<int>(table.size())) return;
  pair.mod = static_cast<std::int32_t>(table[static_cast<std::size_t>(choice)].modifiers);
  pair.key = static_cast<std::int32_t>(table[static_cast<std::size_t>(choice)].virtualKey);
}

}  // namespace zol
