#include <QGuiApplication>

#include "platform/desktop/forced_services.h"
#include "platform/overlay/corner_panel.h"
#include "platform/overlay/corner_panel_backends.h"

namespace zol {

std::unique_ptr<CornerPanel> createSystemCornerPanel(int margin) {
  const std::string forced = forcedServices().of("countdown");
  if (forced == "window") return nullptr;
  std::unique_ptr<CornerPanel> panel;
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    panel = createLayerShellPanel(margin);
  if (!panel && forced == "layer") reportForcedServiceMissing("countdown", forced);
  return panel;
}

}  // namespace zol
