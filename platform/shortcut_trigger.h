#pragma once
// The hotkey tables' keys written as shortcut triggers of the desktop portal
// (freedesktop shortcuts format: modifiers CTRL, ALT, SHIFT, LOGO, then an xkbcommon keysym
// name, joined by '+', e.g. "CTRL+ALT+Print"), and back. No Qt in this header.

#include <optional>
#include <string>

namespace zol {

struct WindowsKey {
  unsigned modifiers = 0;  // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8
  unsigned virtualKey = 0;
  bool operator==(const WindowsKey& o) const { return modifiers == o.modifiers && virtualKey == o.virtualKey; }
};

// The trigger of the key, modifiers in the order CTRL, ALT, SHIFT, LOGO; empty when the key
// has no keysym name here or a modifier bit is unknown.
std::string triggerForKey(const WindowsKey& key);

// The key a trigger stands for. Modifier names are read in any case and order (also
// "CONTROL", "SUPER"); nullopt for anything this program's keys cannot be.
std::optional<WindowsKey> keyForTrigger(const std::string& trigger);

}  // namespace zol
