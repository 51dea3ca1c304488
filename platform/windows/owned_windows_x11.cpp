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
//
// Without a window manager the X server itself hands the focus to whatever window a program
// names. Qt then passes a blocked window's focus on to the modal window with the timestamp of
// the last event it saw, which the server ignores as older than the focus change it answers:
// the focus stayed on the blocked window. There the modal window is given the focus at the
// server's current time instead.

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <vector>

#include "platform/windows/owned_windows.h"
#include "platform/x11/xcb_support.h"

namespace zol {
namespace {

bool isPlainWindow(const QWidget* w) {
  // Windows outside the window manager's care (the tray icon's own window) own nothing.
  if (!w || !w->isWindow() || (w->windowFlags() & Qt::BypassWindowManagerHint)) return false;
  switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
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

// True when a window manager runs on the screen (it names its check window on the root).
bool windowManagerRuns(xcb_connection_t* conn) {
  const xcb_screen_t* screen = x11::defaultScreen(conn);
  const xcb_atom_t check = x11::internAtom(conn, "_NET_SUPPORTING_WM_CHECK");
  if (!screen || check == XCB_ATOM_NONE) return false;
  const auto reply = x11::owned(xcb_get_property_reply(
      conn, xcb_get_property(conn, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
  return reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply.get()) >= 4;
}

// The shown top-level widget whose native window is `id`, or nullptr.
QWidget* topLevelOf(xcb_window_t id) {
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->isVisible() && t->testAttribute(Qt::WA_WState_Created) &&
        static_cast<xcb_window_t>(t->winId()) == id)
      return t;
  return nullptr;
}

class OwnedWindowKeeper final : public QObject, public QAbstractNativeEventFilter {
 public:
  // The X focus arriving at a window of ours (Qt answers it before any widget hears of it).
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    if ((ev->response_type & 0x7F) != XCB_FOCUS_IN) return false;
    const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(ev);
    // Only a real change of the focus (not one the pointer's position makes up, nor a grab).
    if (focus->detail == XCB_NOTIFY_DETAIL_POINTER || focus->mode != XCB_NOTIFY_MODE_NORMAL)
      return false;
    const xcb_window_t id = focus->event;
    QMetaObject::invokeMethod(
        this, [id] { passFocusOnWithoutWindowManager(id); }, Qt::QueuedConnection);
    return false;
  }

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

  // When the X focus went to a window a modal window blocks and no window manager runs, the
  // modal windows come up and the blocking one takes the focus at the server's time.
  static void passFocusOnWithoutWindowManager(xcb_window_t focused) {
    xcb_connection_t* conn = x11::qtConnection();
    QWidget* w = topLevelOf(focused);
    QWidget* modal = QApplication::activeModalWidget();
    if (!conn || !w || !modal || modal == w || !modal->isVisible() || !modal->windowHandle())
      return;
    if (modalChainAbove(modal, w).empty() || windowManagerRuns(conn)) return;
    bringModalUp(w);
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(modal->winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(conn);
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
  app->installNativeEventFilter(keeper);
}

}  // namespace zol
