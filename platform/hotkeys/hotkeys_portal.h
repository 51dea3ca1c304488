#pragma once
// Hotkeys through the desktop portal's GlobalShortcuts interface. No Qt in this header.

#include <memory>

#include "platform/hotkeys/hotkeys.h"

namespace zol {

// The portal's shortcuts on the session bus; nullptr when no portal offers
// org.freedesktop.portal.GlobalShortcuts (asked once, at most 5 s). Needs the
// QGuiApplication. Registering returns true for any key that has a trigger: the desktop
// decides later which keys it really assigns (Hotkeys::assignedKeys).
std::unique_ptr<Hotkeys> createPortalHotkeys();

}  // namespace zol
