#pragma once
// The Qt side of the tray icon: its menu, for notification areas that show it themselves.

class QMenu;

namespace zol {

class Tray;

// Hands `menu` to the icon: a StatusNotifierItem host (a Wayland session's panel, or an X11
// panel that Qt prefers over XEmbed when org.kde.StatusNotifierWatcher is on the bus) gets it
// as the item's dbusmenu and shows it for the context button; the menu's actions then run
// when the user picks them in the host's copy. An XEmbed icon opens it on the right press.
// The menu must outlive the icon.
void attachTrayMenu(Tray& tray, QMenu* menu);

}  // namespace zol
