// The screen of the running session, chosen once at start.

#include "platform/desktop/desktop_session.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_backends.h"
#include "platform/screen/screen_x11.h"

namespace zol {

std::unique_ptr<Screen> createSystemScreen(PixelTransfer transfer, PermissionPrompt* prompt) {
  const DesktopSession session = currentDesktopSession();
  if (!session.wayland) return createX11Screen(transfer);
  std::vector<std::unique_ptr<ScreenService>> services;
  for (auto make : {createWlrScreenService, createKWinScreenService})
    if (auto s = make()) services.push_back(std::move(s));
  // GNOME shows its question about pictures only for the focused program: there the prompt
  // comes first. Other desktops' portals ask in their own way.
  services.push_back(createPortalScreenService(session.isDesktop("gnome") ? prompt : nullptr));
  return createServiceChainScreen(std::move(services));
}

std::unique_ptr<ScreenPermission> createSystemScreenPermission(PermissionPrompt& prompt) {
  const DesktopSession session = currentDesktopSession();
  if (!session.wayland || !session.isDesktop("gnome")) return nullptr;
  return createPortalScreenPermission(prompt);
}

}  // namespace zol
