#pragma once
// The desktops' settings databases through their own command-line tools. No Qt in this
// header.

#include <memory>

#include "platform/desktop/desktop_session.h"
#include "platform/hotkeys/shortcut_handover.h"

namespace zol {

// GSettings: `gsettings get|set SCHEMA[:PATH] KEY [VALUE]`.
std::unique_ptr<SettingsStore> createGSettingsStore();
// xfconf: `xfconf-query -c CHANNEL -p PROPERTY [-n -t string -s VALUE]`.
std::unique_ptr<SettingsStore> createXfconfStore();

// The key hand-over of the running desktop (GNOME, Cinnamon, MATE: GSettings; Xfce: xfconf),
// holding its settings store; nullptr on desktops without one.
std::unique_ptr<ShortcutHandOver> createDesktopHandOver(const DesktopSession& session);

// Each runs with its arguments passed as they are, never through a shell, bounded to 5 s. A
// missing tool, schema or key reads as nullopt and writes as false.

}  // namespace zol
