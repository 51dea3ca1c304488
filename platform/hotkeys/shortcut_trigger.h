#pragma once
// The hotkey tables' keys written as shortcut triggers of the desktop portal
// (freedesktop shortcuts format: modifiers CTRL, ALT, SHIFT, LOGO, then an xkbcommon keysym
// name, joined by '+', e.g. "CTRL+ALT+Print"), and back. No Qt in this header.

#include <optional>
#include <string>

namespace zol {

struct WindowsKey {
  unsigned modifiers = 0;  // HotkeyModifier bits (hotkeys.h)
  unsigned virtualKey = 0;
  bool operator==(const WindowsKey& o) const {
    return modifiers == o.modifiers && virtualKey == o.virtualKey;
  }
};

// How one notation writes the modifiers before a key's keysym name (each text includes its
// separator, e.g. "CTRL+" or "<Control>").
struct ModifierTexts {
  const char* control;
  const char* alt;
  const char* shift;
  const char* logo;
};

// The key in that notation, modifiers in the order Control, Alt, Shift, Logo; empty when the
// key has no keysym name here or a modifier bit is unknown.
std::string keyText(const WindowsKey& key, const ModifierTexts& modifiers);

// The trigger of the key ("CTRL+ALT+Print").
std::string triggerForKey(const WindowsKey& key);

// The key a trigger stands for. Modifier names are read in any case and order (also
// "CONTROL", "SUPER"); nullopt for anything this program's keys cannot be.
std::optional<WindowsKey> keyForTrigger(const std::string& trigger);

}  // namespace zol
