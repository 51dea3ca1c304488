// Registering the three hotkeys with the system, and what it refused.

#include "app/main_window.h"

namespace zol {

// Each key is asked for on its own, so one refusal does not stop the others.
void TF_ZolScreenShotMain::setRegister() {
  // Keys are asked for again during a run; an id refused earlier would otherwise stay listed.
  refusedKeys_.clear();
  if (!services_.hotkeys.registerHotKey(kHotkeyDesktop, static_cast<unsigned>(all_.mod),
                                        static_cast<unsigned>(all_.key)))
    refusedKeys_.push_back(kHotkeyDesktop);
  if (!services_.hotkeys.registerHotKey(kHotkeyActiveWindow, static_cast<unsigned>(w_.mod),
                                        static_cast<unsigned>(w_.key)))
    refusedKeys_.push_back(kHotkeyActiveWindow);
  if (!services_.hotkeys.registerHotKey(kHotkeyRegion, static_cast<unsigned>(r_.mod),
                                        static_cast<unsigned>(r_.key)))
    refusedKeys_.push_back(kHotkeyRegion);
}

// Releases by id alone, so B_OkClick can call it after all_, w_ and r_ already hold the new keys.
void TF_ZolScreenShotMain::unsetRegister() {
  services_.hotkeys.unregisterHotKey(kHotkeyDesktop);
  services_.hotkeys.unregisterHotKey(kHotkeyActiveWindow);
  services_.hotkeys.unregisterHotKey(kHotkeyRegion);
}

}  // namespace zol
