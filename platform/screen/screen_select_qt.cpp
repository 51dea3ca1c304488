// The screen of the running session, chosen once at start: the session's usual one, or the
// one ZOL_SERVICES names (forced_services.h).

#include <QGuiApplication>
#include <QScreen>

#include "platform/desktop/desktop_session.h"
#include "platform/desktop/forced_services.h"
#include "platform/screen/output_placement.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_backends.h"
#include "platform/screen/screen_x11.h"

namespace zol {
namespace {

// GNOME shows its question about pictures only for the focused program: there the prompt
// comes first. Other desktops' portals ask in their own way.
PermissionPrompt* portalPrompt(const DesktopSession& session, PermissionPrompt* prompt) {
  return session.isDesktop("gnome") ? prompt : nullptr;
}

// The implementation ZOL_SERVICES names, alone; nullptr when it is not offered here.
std::unique_ptr<Screen> forcedScreen(const std::string& name, const DesktopSession& session,
                                     PixelTransfer transfer, PermissionPrompt* prompt) {
  if (name == "x11") return createX11Screen(transfer);
  std::unique_ptr<ScreenService> service;
  if (name == "wlr") service = createWlrScreenService();
  if (name == "kwin") service = createKWinScreenService();
  if (name == "portal") service = createPortalScreenService(portalPrompt(session, prompt));
  if (!service) return nullptr;
  std::vector<std::unique_ptr<ScreenService>> services;
  services.push_back(std::move(service));
  return createServiceChainScreen(std::move(services));
}

}  // namespace

std::unique_ptr<Screen> createSystemScreen(PixelTransfer transfer, PermissionPrompt* prompt) {
  const DesktopSession session = currentDesktopSession();
  if (const std::string forced = forcedServices().of("screen"); !forced.empty()) {
    if (auto screen = forcedScreen(forced, session, transfer, prompt)) return screen;
    reportForcedServiceMissing("screen", forced);
  }
  if (!session.wayland) return createX11Screen(transfer);
  std::vector<std::unique_ptr<ScreenService>> services;
  for (auto make : {createWlrScreenService, createKWinScreenService})
    if (auto s = make()) services.push_back(std::move(s));
  services.push_back(createPortalScreenService(portalPrompt(session, prompt)));
  return createServiceChainScreen(std::move(services));
}

std::unique_ptr<ScreenPermission> createSystemScreenPermission(PermissionPrompt& prompt) {
  const DesktopSession session = currentDesktopSession();
  if (!session.wayland || !session.isDesktop("gnome")) return nullptr;
  // A screen forced to read the X root window never asks the portal's question (GNOME offers
  // neither the wlroots nor KWin's service, so forcing those leaves the usual chain).
  if (forcedServices().of("screen") == "x11") return nullptr;
  return createPortalScreenPermission(prompt);
}

std::vector<ScreenOutput> toolkitDesktopOutputs(int width, int height) {
  std::vector<LogicalScreen> screens;
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    screens.push_back(
        LogicalScreen{Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()},
                      s->devicePixelRatio()});
  }
  return desktopPictureOutputs(screens, width, height);
}

}  // namespace zol
