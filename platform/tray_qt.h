#pragma once
// The Qt side of the tray icon: its menu, for notification areas that show it themselves.

class QMenu;

namespace zol {

class Tray;

// Hands `menu` to the icon when its host shows menus itself (Tray::hostShowsMenu); the
// menu's actions then run when the user picks them in the host's copy of the menu. Does
// nothing for other trays. The menu must outlive the icon.
void attachTrayMenu(Tray& tray, QMenu* menu);

}  // namespace zol
