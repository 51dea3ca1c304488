#pragma once
// GSettings through the desktop's own `gsettings` tool. No Qt in this header.

#include <memory>

#include "platform/shortcut_handover.h"

namespace zol {

// Reads and writes with `gsettings get|set SCHEMA[:PATH] KEY [VALUE]` (arguments passed as
// they are, never through a shell), each bounded to 5 s. A missing tool, schema or key reads
// as nullopt and writes as false.
std::unique_ptr<SettingsStore> createGSettingsStore();

}  // namespace zol
