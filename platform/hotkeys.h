#pragma once
// System-wide hotkeys. No X11 or Qt in this header.

#include <functional>
#include <memory>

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

// The hotkeys of the running desktop: X11 key grabs on the root window when the
// application runs on the xcb platform, otherwise a service that refuses every
// registration. Needs the QGuiApplication; destroying it releases every grab.
std::unique_ptr<Hotkeys> createSystemHotkeys();

}  // namespace zol
