#pragma once
// System-wide hotkeys: the two capture keys. No X11 or Qt in this header. Which
// implementation serves which desktop, chosen once at start (hotkeys_select_qt.cpp, unless
// ZOL_SERVICES names another, forced_services.h):
//   X11 session        key grabs on the root window (hotkeys_x11.cpp, keys in x11_keys.h)
//   Wayland session    the GlobalShortcuts portal where a desktop offers it
//                      (hotkeys_portal_qt.cpp, triggers in shortcut_trigger.h), else none
// Where the program cannot have the keys, shortcut_handover.h hands them over to the
// desktop's own shortcut settings (GNOME, Cinnamon, MATE, Xfce: desktop_settings.h).

#include <functional>
#include <memory>
#include <string>

namespace zol {

// Modifier bits as the key tables give them (Windows MOD_* values): the one set of them.
enum HotkeyModifier : unsigned { kModAlt = 1, kModControl = 2, kModShift = 4, kModWin = 8 };

// Who decides the keys: the program grabs them itself (X11), the desktop assigns them on
// our request (the GlobalShortcuts portal), or nobody offers global keys at all.
enum class HotkeyKind { Grabbed, DesktopAssigned, Unavailable };

class Hotkeys {
 public:
  virtual ~Hotkeys() = default;
  virtual HotkeyKind kind() const { return HotkeyKind::Grabbed; }
  // Grabs the combination system-wide under `id`. False when the system refuses it
  // (another program holds it) or the key has no code; nothing is left grabbed then.
  virtual bool registerHotKey(int id, unsigned modifiers, unsigned virtualKey) = 0;
  // Releases `id`; nothing happens when it is not registered.
  virtual void unregisterHotKey(int id) = 0;
  // The keys the desktop really assigned to `id`, as the desktop writes them; empty where
  // the program grabs its keys itself, or while the desktop has not said.
  virtual std::string assignedKeys(int) const { return {}; }
  // The desktop did not take the shortcuts we asked for: the user cancelled its dialog, or
  // it refused them. It is asked again at the next start, or when the keys change.
  virtual bool declined() const { return false; }
  // The desktop's activation token of the press onHotKey is telling (an xdg activation
  // token: the GlobalShortcuts portal's Activated carries one from GNOME 50 on), taken once:
  // a window brought up with it gets the keyboard focus. Empty where the press came without.
  virtual std::string takeActivationToken() { return {}; }
  // Called with the id of a pressed hotkey, on the GUI thread, from the event loop
  // (queued, never from inside the native event filter).
  std::function<void(int id)> onHotKey;
  // The assigned keys changed (the desktop answered, or the user changed them there).
  std::function<void()> onAssignedChanged;
};

// The hotkeys of the running session: in a Wayland session the GlobalShortcuts portal
// where one offers it (hotkeys_portal.h), else a service that refuses every registration
// (kind Unavailable); otherwise createX11Hotkeys. Needs the QGuiApplication.
std::unique_ptr<Hotkeys> createSystemHotkeys();

// X11 key grabs on the root window when the application runs on the xcb platform,
// otherwise a service that refuses every registration. Destroying it releases every grab.
std::unique_ptr<Hotkeys> createX11Hotkeys();

// A service that refuses every registration.
std::unique_ptr<Hotkeys> createNoHotkeys();

}  // namespace zol
