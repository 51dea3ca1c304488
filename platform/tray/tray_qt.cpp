// The notification-area icon through QSystemTrayIcon, and the X11 tray manager watch.
//
// A tray host announces itself by taking the selection _NET_SYSTEM_TRAY_S<screen> and
// sending a MANAGER client message to the root window with StructureNotify. Catching
// that message costs nothing while idle (a polling timer would wake the program up);
// it needs StructureNotify selected on the root, which is OR-ed into the mask this
// connection already has there, so Qt's own selection is kept.

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QCursor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>

#include <string>

#include "platform/tray/tray.h"
#include "platform/tray/tray_qt.h"
#include "platform/x11/display_name.h"
#include "platform/tray/status_notifier_qt.h"
#include "platform/x11/xcb_support.h"

namespace zol {
namespace {

QIcon loadIcon(const std::string& file) {
  QIcon icon(QString::fromStdString(file));
  if (!icon.availableSizes().isEmpty()) return icon;
  QPixmap square(48, 48);
  square.fill(QColor(0x20, 0x60, 0xC0));
  QPainter p(&square);
  p.fillRect(12, 12, 24, 24, Qt::white);
  p.end();
  return QIcon(square);
}

class QtTray final : public Tray, public QAbstractNativeEventFilter {
 public:
  explicit QtTray(const std::string& iconFile)
      : icon_(loadIcon(iconFile)),
        hostMenu_(QGuiApplication::platformName() != QLatin1String("xcb")) {
    if (hostMenu_)
      watchStatusNotifierWatcher();
    else
      watchTrayManager();
  }

  bool hostShowsMenu() const override { return hostMenu_; }

  // Only our own item keeps the token for the program. In an X11 session Qt's item puts it
  // into XDG_ACTIVATION_TOKEN itself, which the xcb platform never reads.
  std::string takeActivationToken() override {
    return item_ ? item_->takeActivationToken().toStdString() : std::string();
  }

  bool areaPresent() const override {
    return hostMenu_ ? StatusNotifierItem::hostAvailable()
                     : QSystemTrayIcon::isSystemTrayAvailable();
  }

  // Qt hands the menu to a StatusNotifierItem host as its dbusmenu (the host shows it for
  // the context button), also in an X11 session where Qt has chosen such a host over an
  // XEmbed tray; an XEmbed icon opens it by itself on the right press.
  void setMenu(QMenu* menu) {
    menu_ = menu;
    if (tray_) tray_->setContextMenu(menu_);
    if (item_) item_->setMenu(menu_);
  }

  ~QtTray() override {
    if (filterInstalled_ && QCoreApplication::instance())
      QCoreApplication::instance()->removeNativeEventFilter(this);
    remove();
  }

  TrayResult add(const std::string& tip) override {
    if (hostMenu_) return addItem(tip);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return TrayResult::OtherError;
    if (!tray_) {
      tray_ = new QSystemTrayIcon(icon_, &context_);
      if (menu_) tray_->setContextMenu(menu_);
      QObject::connect(
          tray_, &QSystemTrayIcon::activated, &context_,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Left press (Trigger) and right press (Context); Qt's XEmbed
            // icon reports both on the press, not the release. A host of
            // StatusNotifierItems on X11 asks with Activate and ContextMenu,
            // which arrive the same way: the menu opens at the pointer.
            if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context) return;
            // The XEmbed icon has just opened the menu it holds.
            if (reason == QSystemTrayIcon::Context && menu_ && menu_->isVisible()) return;
            const QPoint pos = QCursor::pos();
            QMetaObject::invokeMethod(
                &context_,
                [this, pos] {
                  if (onPress) onPress(Point{pos.x(), pos.y()});
                },
                Qt::QueuedConnection);
          });
    }
    tray_->setToolTip(QString::fromStdString(tip));
    // An icon shown already is docked anew: after a tray restart Qt would otherwise
    // move the old icon window over by itself only later.
    if (tray_->isVisible()) tray_->hide();
    tray_->show();
    return TrayResult::Success;
  }

  TrayResult modify(const std::string& tip) override {
    if (hostMenu_) {
      if (!item_ || !item_->isShown()) return TrayResult::OtherError;
      item_->setToolTip(QString::fromStdString(tip));
      return TrayResult::Success;
    }
    if (!tray_ || !tray_->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable())
      return TrayResult::OtherError;
    tray_->setToolTip(QString::fromStdString(tip));
    return TrayResult::Success;
  }

  void remove() override {
    if (item_) {
      delete item_;
      item_ = nullptr;
    }
    if (!tray_) return;
    tray_->hide();
    delete tray_;
    tray_ = nullptr;
  }

  std::optional<Rect> iconRect() const override {
    if (!tray_) return std::nullopt;
    const QRect g = tray_->geometry();
    if (g.isEmpty()) return std::nullopt;
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    if ((ev->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
    if (cm->type != managerAtom_ || cm->format != 32 || cm->data.data32[1] != selectionAtom_)
      return false;
    // Queued: Qt handles the same message after this filter (it tracks the tray
    // window), so the notice sees the new tray.
    QMetaObject::invokeMethod(
        &context_,
        [this] {
          if (onAreaRecreated) onAreaRecreated();
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  // Where the host shows the menu (a Wayland session), the item is our own: it tells hosts
  // that both buttons open the menu, which Qt's item does not.
  TrayResult addItem(const std::string& tip) {
    if (!StatusNotifierItem::hostAvailable()) return TrayResult::OtherError;
    if (!item_) {
      item_ = new StatusNotifierItem(icon_, &context_);
      item_->setMenu(menu_);
      QObject::connect(item_, &StatusNotifierItem::activated, &context_, [this] {
        if (onActivate) onActivate();
      });
    }
    item_->setToolTip(QString::fromStdString(tip));
    return item_->show() ? TrayResult::Success : TrayResult::OtherError;
  }

  void watchTrayManager() {
    xcb_connection_t* conn = x11::qtConnection();
    xcb_screen_t* screen = conn ? x11::defaultScreen(conn) : nullptr;
    if (!screen) return;
    const char* display = std::getenv("DISPLAY");
    const std::string selection =
        "_NET_SYSTEM_TRAY_S" + std::to_string(display ? screenNumberOfDisplay(display) : 0);
    managerAtom_ = x11::internAtom(conn, "MANAGER");
    selectionAtom_ = x11::internAtom(conn, selection.c_str());
    if (managerAtom_ == XCB_ATOM_NONE || selectionAtom_ == XCB_ATOM_NONE) return;
    auto attrs = x11::owned(xcb_get_window_attributes_reply(
        conn, xcb_get_window_attributes(conn, screen->root), nullptr));
    if (!attrs) return;
    if (!(attrs->your_event_mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)) {
      const std::uint32_t mask = attrs->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      xcb_change_window_attributes(conn, screen->root, XCB_CW_EVENT_MASK, &mask);
      xcb_flush(conn);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    filterInstalled_ = true;
  }

  // A StatusNotifierWatcher coming onto the bus is a notification area (re-)created.
  void watchStatusNotifierWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                            QDBusServiceWatcher::WatchForRegistration, &context_);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, &context_, [this] {
      QMetaObject::invokeMethod(
          &context_,
          [this] {
            if (onAreaRecreated) onAreaRecreated();
          },
          Qt::QueuedConnection);
    });
  }

  QIcon icon_;
  bool hostMenu_;
  QPointer<QMenu> menu_;  // the program's, which may go first
  QObject context_;
  QSystemTrayIcon* tray_ = nullptr;
  StatusNotifierItem* item_ = nullptr;
  xcb_atom_t managerAtom_ = XCB_ATOM_NONE;
  xcb_atom_t selectionAtom_ = XCB_ATOM_NONE;
  bool filterInstalled_ = false;
};

}  // namespace

void attachTrayMenu(Tray& tray, QMenu* menu) {
  if (auto* t = dynamic_cast<QtTray*>(&tray)) t->setMenu(menu);
}

std::unique_ptr<Tray> createSystemTray(const std::string& iconFile) {
  return std::make_unique<QtTray>(iconFile);
}

}  // namespace zol
