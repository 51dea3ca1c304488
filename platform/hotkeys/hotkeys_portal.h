#pragma once
// Hotkeys through the desktop portal's GlobalShortcuts interface. No Qt in this header.

#include <memory>
#include <string>

#include "platform/hotkeys/hotkeys.h"

namespace zol {

// The portal's shortcuts on the session bus; nullptr when no portal offers
// org.freedesktop.portal.GlobalShortcuts (asked once, at most 5 s). Needs the
// QGuiApplication. Registering returns true for any key that has a trigger: the desktop
// decides later which keys it really assigns (Hotkeys::assignedKeys).
std::unique_ptr<Hotkeys> createPortalHotkeys();

// The same on the bus at `address` (a D-Bus address such as "unix:path=..."): tests bring a
// bus and a portal of their own.
std::unique_ptr<Hotkeys> createPortalHotkeysOnBus(const std::string& address);

}  // namespace zol
