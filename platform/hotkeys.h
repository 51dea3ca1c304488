#pragma once
// System-wide hotkeys. No X11 or Qt in this header.

#include <functional>

namespace zol {

// Modifier bits as the key tables give them (Windows MOD_* values).
enum HotkeyModifier : unsigned { kModAlt = 1, kModControl = 2, kModShift = 4 };

class Hotkeys {
 public:
  virtual ~Hotkeys() = default;
  // Grabs the combination system-wide under `id`. False when the system refuses it
  // (another program holds it) or the key has no code; nothing is left grabbed then.
  virtual bool registerHotKey(int id, unsigned modifiers, unsigned virtualKey) = 0;
  // Releases `id`; nothing happens when it is not registered.
  virtual void unregisterHotKey(int id) = 0;
  // Called with the id of a pressed hotkey, on the GUI thread, from the event loop
  // (queued, never from inside the native event filter).
  std::function<void(int id)> onHotKey;
};

}  // namespace zol
