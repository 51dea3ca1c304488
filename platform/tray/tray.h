#pragma once
// The notification-area icon and its menu. No X11 or Qt in this header. tray_qt.cpp serves
// every desktop:
//   X11 session        Qt's QSystemTrayIcon: an XEmbed icon, or Qt's own
//                      StatusNotifierItem where a host's watcher is on the session bus
//   Wayland session    our own StatusNotifierItem (status_notifier_qt.h), whose host
//                      shows the menu for either button

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/geometry.h"

namespace zol {

enum class TrayResult { Success, Timeout, OtherError };

class Tray {
 public:
  virtual ~Tray() = default;
  // Shows the icon with the tip. OtherError when there is no notification area at all.
  virtual TrayResult add(const std::string& tip) = 0;
  // Changes the tip of a shown icon; OtherError when no icon is shown.
  virtual TrayResult modify(const std::string& tip) = 0;
  virtual void remove() = 0;
  // Where the icon sits on the screen, when the notification area says (for tests).
  virtual std::optional<Rect> iconRect() const { return std::nullopt; }
  // True while a notification area runs that can show the icon (an X11 tray, or a
  // StatusNotifierItem host's watcher on the session bus).
  virtual bool areaPresent() const { return true; }
  // True where the notification area shows the icon's menu itself (a StatusNotifierItem
  // host in a Wayland session, where a program cannot place a menu at the pointer): the
  // program hands its menu over (attachTrayMenu in tray_qt.h) and hears onActivate for a
  // plain click instead of onPress.
  virtual bool hostShowsMenu() const { return false; }
  // The activation token that the notification area handed over with the latest click on the
  // icon or its menu, taken once: empty when none came since the last take. A window that the
  // click opens is brought to the front with it (activateWithToken in
  // platform/windows/activation_qt.h), as a Wayland compositor allows only with a token of a
  // recent user action. StatusNotifierItem hosts of a Wayland session give one before they
  // pass the click on (GNOME's AppIndicator extension before Activate and before a menu entry
  // runs, Plasma's tray before Activate), so it is there by the time onActivate or the entry's
  // action is heard. Empty where the host gives none, and always in an X11 session.
  virtual std::string takeActivationToken() { return {}; }
  // A mouse button went down on the icon, or a StatusNotifierItem host in an X11 session
  // asked the item to act for a click (Activate, ContextMenu); the point is the pointer's
  // screen position. Not heard for a right press that the icon answered with the menu
  // handed over by attachTrayMenu.
  std::function<void(Point where)> onPress;
  // The icon was clicked where the host shows the menu itself.
  std::function<void()> onActivate;
  // The notification area was (re-)created: the icon has to be added again.
  std::function<void()> onAreaRecreated;
};

// The icon as a QSystemTrayIcon with the picture in `iconFile` (a file or a Qt resource;
// a plain drawn square when it cannot be loaded): an XEmbed icon or a StatusNotifierItem,
// as Qt finds the notification area. The re-created notice comes from the X11 tray
// manager selection (_NET_SYSTEM_TRAY_S<screen>) getting a new owner, also the first one
// after a start without a tray; in a Wayland session from org.kde.StatusNotifierWatcher
// appearing on the session bus. add() never answers Timeout here: Qt embeds
// the icon asynchronously and re-embeds it by itself into a restarted tray. Both
// callbacks run from the event loop (queued), never inside Qt's mouse or X event
// handling. Needs the QApplication. The default icon is the program's resource: the
// executable has to pull it in from its static library with Q_INIT_RESOURCE(zol).
std::unique_ptr<Tray> createSystemTray(const std::string& iconFile = ":/icons/zol48.png");

}  // namespace zol
