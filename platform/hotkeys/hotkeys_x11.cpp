// Global hotkeys as passive key grabs on the root window.
//
// Each hotkey grabs every key code that carries the keysym (Print has two on common
// keymaps) with the modifiers and every Caps Lock / Num Lock variant. A grab another
// client holds fails with BadAccess: the registration is then refused and whatever part
// of it succeeded is released again. Presses reach the native event filter and are
// handed to onHotKey through a queued call, so the handler runs from the event loop and
// may itself open modal windows or pump events. Presses that reach one of the program's own
// windows instead (while it holds the keyboard itself, e.g. with its menu open) are served too.

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <map>
#include <vector>

#include "base/step_log.h"
#include "platform/hotkeys/hotkeys.h"
#include "platform/hotkeys/x11_keys.h"
#include "platform/x11/xcb_support.h"

namespace zol {
namespace {

struct Grab {
  xcb_keycode_t code;
  std::uint16_t mods;  // without the lock bits
};

class X11Hotkeys final : public Hotkeys, public QAbstractNativeEventFilter {
 public:
  X11Hotkeys(xcb_connection_t* conn, xcb_window_t root) : conn_(conn), root_(root) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  ~X11Hotkeys() override {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    while (!grabs_.empty()) unregisterHotKey(grabs_.begin()->first);
    delete context_;
  }

  bool registerHotKey(int id, unsigned modifiers, unsigned virtualKey) override {
    unregisterHotKey(id);
    std::uint16_t mods = 0;
    const std::uint32_t keysym = x11::keysymForVirtualKey(virtualKey);
    if (keysym == 0 || !x11::modifierMaskFor(modifiers, mods)) return false;
    const std::uint16_t numLock = numLockMask();
    std::vector<Grab> wanted;
    for (xcb_keycode_t code : keycodesOf(keysym)) wanted.push_back({code, mods});
    if (wanted.empty()) return false;
    // The same combination under two ids would share one X grab; refuse it as the
    // system refuses a combination that is taken.
    for (const auto& [otherId, others] : grabs_)
      for (const Grab& o : others)
        for (const Grab& w : wanted)
          if (o.code == w.code && o.mods == w.mods) return false;

    // owner_events false: a press is reported on the root also while one of this
    // program's own windows has the focus (it would go to that window otherwise). While the
    // program holds the keyboard itself no passive grab works: see nativeEventFilter.
    std::vector<xcb_void_cookie_t> cookies;
    for (const Grab& g : wanted)
      for (std::uint16_t m : x11::lockVariants(g.mods, numLock))
        cookies.push_back(xcb_grab_key_checked(conn_, 0, root_, m, g.code, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (auto cookie : cookies)
      if (x11::owned(xcb_request_check(conn_, cookie))) refused = true;
    if (refused) {
      // Ungrabbing releases only this client's grabs, so undoing every variant is safe.
      ungrab(wanted, numLock);
      return false;
    }
    grabs_[id] = std::move(wanted);
    numLockOfGrabs_[id] = numLock;
    return true;
  }

  void unregisterHotKey(int id) override {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    ungrab(it->second, numLockOfGrabs_[id]);
    grabs_.erase(it);
    numLockOfGrabs_.erase(id);
  }

  // A press of a registered combination arrives in one of two ways. Normally the passive
  // grab takes it and it is reported on the root window. While this program itself holds
  // the keyboard (its open tray menu, a combo box list or any other popup of its own: Qt
  // grabs the keyboard for them), the server activates no passive grab and delivers the
  // press to the grabbing window as an ordinary key event; it is served the same way, so a
  // capture shows the open menu. Grabs held by other programs keep such presses from
  // reaching this program at all.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    if ((ev->response_type & 0x7F) != XCB_KEY_PRESS) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
    for (const auto& [id, grabs] : grabs_) {
      const std::uint16_t numLock = numLockOfGrabs_[id];
      for (const Grab& g : grabs) {
        if (g.code == key->detail && x11::stateMatches(key->state, g.mods, numLock)) {
          // The server stamps each press with its own time: a press seen once already (by
          // another path) is swallowed without a second capture. Auto-repeat presses carry
          // new times and are served again.
          if (!(key->time == lastTime_ && key->detail == lastCode_ && seenAny_)) {
            markStep("key-seen");
            deliver(id);
          }
          seenAny_ = true;
          lastTime_ = key->time;
          lastCode_ = key->detail;
          return true;  // the hotkey consumes the press: the focused window never sees it
        }
      }
    }
    return false;
  }

 private:
  // Runs onHotKey from the event loop; a hotkey released meanwhile is not delivered.
  void deliver(int id) {
    QMetaObject::invokeMethod(
        context_,
        [this, id] {
          if (grabs_.count(id) && onHotKey) onHotKey(id);
        },
        Qt::QueuedConnection);
  }

  std::vector<xcb_keycode_t> keycodesOf(std::uint32_t keysym) {
    std::vector<xcb_keycode_t> codes;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn_);
    if (!symbols) return codes;
    if (xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols, keysym)) {
      for (xcb_keycode_t* p = list; *p != XCB_NO_SYMBOL; ++p)
        if (std::find(codes.begin(), codes.end(), *p) == codes.end()) codes.push_back(*p);
      std::free(list);
    }
    xcb_key_symbols_free(symbols);
    return codes;
  }

  // The modifier bit Num Lock sets on this keymap (Mod2 when the map does not say).
  std::uint16_t numLockMask() {
    std::uint16_t mask = x11::kMod2Mask;
    auto reply =
        x11::owned(xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr));
    if (!reply) return mask;
    const std::vector<xcb_keycode_t> numLockCodes = keycodesOf(x11::kKeysymNumLock);
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int mod = 3; mod < 8; ++mod)  // Mod1..Mod5
      for (int i = 0; i < perModifier; ++i) {
        const xcb_keycode_t code = map[mod * perModifier + i];
        if (code && std::find(numLockCodes.begin(), numLockCodes.end(), code) != numLockCodes.end())
          return static_cast<std::uint16_t>(1u << mod);
      }
    return mask;
  }

  void ungrab(const std::vector<Grab>& grabs, std::uint16_t numLock) {
    for (const Grab& g : grabs)
      for (std::uint16_t m : x11::lockVariants(g.mods, numLock))
        xcb_ungrab_key(conn_, g.code, root_, m);
    // A round trip: when this returns the server has released the keys, so another
    // program told "released" can grab them at once.
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  }

  xcb_connection_t* conn_;
  xcb_window_t root_;
  QObject* context_ = new QObject;
  std::map<int, std::vector<Grab>> grabs_;
  std::map<int, std::uint16_t> numLockOfGrabs_;
  bool seenAny_ = false;
  xcb_timestamp_t lastTime_ = 0;
  xcb_keycode_t lastCode_ = 0;
};

}  // namespace

std::unique_ptr<Hotkeys> createX11Hotkeys() {
  xcb_connection_t* conn = x11::qtConnection();
  xcb_screen_t* screen = conn ? x11::defaultScreen(conn) : nullptr;
  if (!screen) return createNoHotkeys();
  return std::make_unique<X11Hotkeys>(conn, screen->root);
}

}  // namespace zol
