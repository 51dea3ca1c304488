// The hotkeys of the running session, chosen once at start: the session's usual ones, or
// those ZOL_SERVICES names (forced_services.h).

#include "platform/desktop/desktop_session.h"
#include "platform/desktop/forced_services.h"
#include "platform/hotkeys/hotkeys.h"
#include "platform/hotkeys/hotkeys_portal.h"

namespace zol {
namespace {

class NoHotkeys final : public Hotkeys {
 public:
  HotkeyKind kind() const override { return HotkeyKind::Unavailable; }
  bool registerHotKey(int, unsigned, unsigned) override { return false; }
  void unregisterHotKey(int) override {}
};

}  // namespace

std::unique_ptr<Hotkeys> createNoHotkeys() { return std::make_unique<NoHotkeys>(); }

std::unique_ptr<Hotkeys> createSystemHotkeys() {
  if (const std::string forced = forcedServices().of("hotkeys"); !forced.empty()) {
    if (forced == "x11") return createX11Hotkeys();
    if (forced == "none") return createNoHotkeys();
    if (auto portal = createPortalHotkeys()) return portal;
    reportForcedServiceMissing("hotkeys", forced);
  }
  if (!currentDesktopSession().wayland) return createX11Hotkeys();
  // No program grabs keys in a Wayland session: the desktop's portal, or nothing.
  if (auto portal = createPortalHotkeys()) return portal;
  return createNoHotkeys();
}

}  // namespace zol
