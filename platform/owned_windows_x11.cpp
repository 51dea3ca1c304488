// Owned windows above their owners: an application-wide event filter on the show and
// activation of top-level widgets.
//
// Qt writes WM_TRANSIENT_FOR once, when the owned window is mapped. A window manager links a
// transient window only to a window it manages, so a modal viewer mapped while the settings
// window is hidden stays unlinked when the settings window is shown later: the window manager
// then stacks the settings window on top and focuses it although the viewer blocks it.
// Writing the property again once the owner is mapped makes the window manager read it anew.
// Focus requests that the window manager still grants to a blocked window are answered by
// activating the modal window, as a desktop does for a disabled owner.

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <vector>

#include "platform/owned_windows.h"
#include "platform/xcb_support.h"

namespace zol {
namespace {

bool isPlainWindow(const QWidget* w) {
  // Windows outside the window manager's care (the tray icon's own window) own nothing.
  if (!w || !w->isWindow() || (w->windowFlags() & Qt::BypassWindowManagerHint)) return false;
  switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
      return false;
    default:
      return true;
  }
}

// The window that owns `w` (its parent's top-level widget), or nullptr.
QWidget* ownerOf(const QWidget* w) {
  QWidget* parent = w->parentWidget();
  return parent ? parent->window() : nullptr;
}

// The modal windows from `modal` down to (not including) `blocked`, top first, when the
// modal window blocks `blocked`: `blocked` owns it through that chain, or the modal window
// has no owner and blocks the whole application. Empty when it does not block it.
std::vector<QWidget*> modalChainAbove(QWidget* modal, QWidget* blocked) {
  std::vector<QWidget*> chain;
  for (QWidget* w = modal; w; w = ownerOf(w)) {
    if (w == blocked) return chain;
    chain.push_back(w);
  }
  // Not owned by `blocked`: an ownerless application-modal window still blocks it, unless
  // `blocked` belongs to the modal window itself.
  if (modal->windowModality() == Qt::ApplicationModal && !ownerOf(modal)) {
    for (QWidget* w = blocked; w; w = ownerOf(w))
      if (w == modal) return {};
    return {modal};
  }
  return {};
}

class OwnedWindowKeeper final : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::WindowActivate) return false;
    auto* w = qobject_cast<QWidget*>(object);
    if (!isPlainWindow(w)) return false;
    // After the event: a show event comes before the window is mapped.
    QPointer<QWidget> guard(w);
    const bool shown = type == QEvent::Show;
    QMetaObject::invokeMethod(
        this,
        [this, guard, shown] {
          if (!guard || !guard->isVisible()) return;
          if (shown) relinkOwnedWindows(guard);
          bringModalUp(guard);
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  // Writes WM_TRANSIENT_FOR of every shown window that `owner` owns once more.
  static void relinkOwnedWindows(QWidget* owner) {
    xcb_connection_t* conn = x11::qtConnection();
    if (!conn) return;
    bool wrote = false;
    for (QWidget* t : QApplication::topLevelWidgets()) {
      if (t == owner || !t->isVisible() || !isPlainWindow(t) || ownerOf(t) != owner) continue;
      if (!t->windowHandle() || !owner->windowHandle()) continue;
      const auto ownerId = static_cast<xcb_window_t>(owner->winId());
      xcb_change_property(conn, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(t->winId()),
                          XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &ownerId);
      wrote = true;
    }
    if (wrote) xcb_flush(conn);
  }

  // When a modal window blocks `w`, raises the modal windows above it, the blocking one on
  // top, and gives that one the focus.
  static void bringModalUp(QWidget* w) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == w || !modal->isVisible()) return;
    const std::vector<QWidget*> chain = modalChainAbove(modal, w);
    if (chain.empty()) return;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      if ((*it)->isVisible()) (*it)->raise();
    modal->activateWindow();
  }
};

}  // namespace

void keepOwnedWindowsAboveTheirOwners() {
  static QPointer<OwnedWindowKeeper> keeper;  // goes with the application
  QCoreApplication* app = QCoreApplication::instance();
  if (keeper || !app) return;
  keeper = new OwnedWindowKeeper;
  keeper->setParent(app);
  app->installEventFilter(keeper);
}

}  // namespace zol
