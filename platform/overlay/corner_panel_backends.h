#pragma once
// The implementations of CornerPanel (corner_panel.h), for its selection file.

#include <memory>

#include "platform/overlay/corner_panel.h"

namespace zol {

// A wlr-layer-shell surface on a Wayland connection of its own; null where the compositor
// offers no layer shell, shared memory or compositor global.
std::unique_ptr<CornerPanel> createLayerShellPanel(int margin);

}  // namespace zol
