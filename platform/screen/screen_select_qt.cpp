// The screen of the running session, chosen once at start.

#include "platform/desktop/desktop_session.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_backends.h"

namespace zol {

std::unique_ptr<Screen> createSystemScreen(PixelTransfer transfer) {
  const DesktopSession session = currentDesktopSession();
  if (!session.wayland) return createX11Screen(transfer);
  std::vector<std::unique_ptr<ScreenService>> services;
  for (auto make : {createWlrScreenService, createKWinScreenService, createPortalScreenService})
    if (auto s = make()) services.push_back(std::move(s));
  return createServiceScreen(std::move(services));
}

}  // namespace zol
