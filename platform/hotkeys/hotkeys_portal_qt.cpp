// Hotkeys through the GlobalShortcuts portal (Wayland sessions, where no program may grab
// keys). The desktop owns the keys: we name our two shortcuts with the keys of the settings
// as preferred triggers, the desktop decides (and may let the user change them), and
// Activated signals stand for key presses.
//
// The shortcuts are registered as a whole: any change closes the session and opens a new
// one with the same session token (the desktop keeps its record of the shortcuts under it,
// and under our app id). They go into CreateSession's options, where Plasma 5.27 and 6.3
// take them, and then into BindShortcuts, the documented way, but only for shortcuts the new
// session does not list already: some desktops restore known shortcuts by themselves and
// open their dialog on every BindShortcuts (Plasma up to 6.3), others need the bind in every
// session (Plasma 6.7) and ask only about shortcuts they do not know (GNOME 48, Plasma 6.7).
// What the session lists right after CreateSession decides, so no desktop asks twice. A
// portal that restarts gets a new session the same way (the program named to it first).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/hotkeys/hotkeys.h"
#include "platform/hotkeys/hotkeys_portal.h"
#include "platform/hotkeys/portal_bind.h"
#include "platform/hotkeys/portal_shortcuts_qt.h"
#include "platform/desktop/bus_wait_qt.h"
#include "platform/desktop/portal_qt.h"
#include "platform/hotkeys/shortcut_trigger.h"

namespace zol {
namespace {

const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// A CreateSession or BindShortcuts that the desktop turns into a question to the user.
constexpr int kRequestTimeoutMs = 120000;

struct ShortcutName {
  int id;
  const char* portalId;
  const char* description;
};
constexpr ShortcutName kNames[] = {
    {101, "capture-desktop", "デスクトップ画面全体を取り込む"},
    {102, "capture-window", "アクティブウィンドウを取り込む"},
    {103, "capture-region", "範囲を指定して取り込む"},
};

const ShortcutName* nameOf(int id) {
  for (const ShortcutName& n : kNames)
    if (n.id == id) return &n;
  return nullptr;
}

const ShortcutName* nameOf(const QString& portalId) {
  for (const ShortcutName& n : kNames)
    if (portalId == QLatin1String(n.portalId)) return &n;
  return nullptr;
}

QString sessionOf(const QVariant& v) {
  if (v.canConvert<QDBusObjectPath>()) return v.value<QDBusObjectPath>().path();
  return v.toString();
}

PortalShortcuts shortcutsFrom(const QVariant& v) {
  PortalShortcuts list;
  if (v.canConvert<QDBusArgument>()) v.value<QDBusArgument>() >> list;
  return list;
}

class PortalHotkeys final : public QObject, public Hotkeys {
  Q_OBJECT

 public:
  explicit PortalHotkeys(QDBusConnection bus)
      : bus_(bus), sessionToken_(QStringLiteral("zol_screenshot")) {
    registerPortalShortcutTypes();
    // Slots that take the whole message: QtDBus matches them to any signature.
    bus_.connect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"),
                 this, SLOT(onActivated(QDBusMessage)));
    bus_.connect(kPortalService, kPortalPath, kShortcutsInterface,
                 QStringLiteral("ShortcutsChanged"), this, SLOT(onShortcutsChanged(QDBusMessage)));
    // A portal that restarted knows nothing of our session: it is made anew, bound as above.
    whenPortalReturns(bus_, this, [this] {
      session_.clear();
      queueApply();
    });
  }

  ~PortalHotkeys() override {
    // The wait below runs the event loop: nothing reaches the program from here on, and no
    // answer to an earlier request opens anything again.
    onHotKey = nullptr;
    onAssignedChanged = nullptr;
    ++generation_;
    wanted_.clear();
    // Exit releases the keys: the session ends, and the desktop drops its shortcuts.
    if (session_.isEmpty()) return;
    const QString session = std::exchange(session_, QString());
    callWithEvents(bus_,
                   QDBusMessage::createMethodCall(kPortalService, session,
                                                  QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")),
                   2000);
  }

  bool registerHotKey(int id, unsigned modifiers, unsigned virtualKey) override {
    const ShortcutName* name = nameOf(id);
    const std::string trigger = triggerForKey({modifiers, virtualKey});
    if (!name || trigger.empty()) return false;
    wanted_[id] = QString::fromStdString(trigger);
    queueApply();
    return true;
  }

  void unregisterHotKey(int id) override {
    if (wanted_.erase(id)) queueApply();
  }

  std::string assignedKeys(int id) const override {
    const auto it = assigned_.find(id);
    return it == assigned_.end() ? std::string() : it->second;
  }

  HotkeyKind kind() const override { return HotkeyKind::DesktopAssigned; }

  bool declined() const override { return declined_; }

  std::string takeActivationToken() override { return std::exchange(pressToken_, std::string()); }

 public slots:
  // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
  void onActivated(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() < 2 || sessionOf(args[0]) != session_ || session_.isEmpty()) return;
    const ShortcutName* name = nameOf(args[1].toString());
    if (!name || !wanted_.count(name->id)) return;
    const int id = name->id;
    // GNOME 50 hands the press's activation token in the options.
    const QString token =
        args.size() >= 4
            ? qdbus_cast<QVariantMap>(args[3]).value(QStringLiteral("activation_token")).toString()
            : QString();
    QMetaObject::invokeMethod(
        this,
        [this, id, token] {
          pressToken_ = token.toStdString();
          if (onHotKey) onHotKey(id);
          pressToken_.clear();
        },
        Qt::QueuedConnection);
  }

  // ShortcutsChanged(o session_handle, a(sa{sv}) shortcuts)
  void onShortcutsChanged(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() < 2 || sessionOf(args[0]) != session_ || session_.isEmpty()) return;
    setAssigned(shortcutsFrom(args[1]));
  }

 private:
  void queueApply() {
    if (applyQueued_) return;
    applyQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      applyQueued_ = false;
      apply();
    });
  }

  PortalShortcuts wantedShortcuts() const {
    PortalShortcuts list;
    for (const auto& [id, trigger] : wanted_) {
      const ShortcutName* name = nameOf(id);
      list << PortalShortcut{QLatin1String(name->portalId),
                             {{QStringLiteral("description"), QString::fromUtf8(name->description)},
                              {QStringLiteral("preferred_trigger"), trigger}}};
    }
    return list;
  }

  void apply() {
    const unsigned generation = ++generation_;
    closeSession();
    setAssigned({});
    setDeclined(false);
    if (wanted_.empty()) return;
    const PortalShortcuts shortcuts = wantedShortcuts();
    QVariantMap options{{QStringLiteral("session_handle_token"), sessionToken_},
                        {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}};
    PortalRequest::start(
        bus_, kShortcutsInterface, QStringLiteral("CreateSession"), {options}, kRequestTimeoutMs,
        this, [this, generation, shortcuts](const PortalAnswer& a) {
          if (generation != generation_ || a.code != 0) return;
          session_ = sessionOf(a.results.value(QStringLiteral("session_handle")));
          if (session_.isEmpty()) return;
          list(generation, [this, generation, shortcuts](const PortalShortcuts& known) {
            if (coversWanted(known))
              setAssigned(known);
            else
              bind(generation, shortcuts);
          });
        });
  }

  // Whether every shortcut we want is among `listed`.
  bool coversWanted(const PortalShortcuts& listed) const {
    std::vector<std::string> ids, wanted;
    for (const PortalShortcut& s : listed) ids.push_back(s.id.toStdString());
    for (const auto& [id, trigger] : wanted_) wanted.push_back(nameOf(id)->portalId);
    return listsAllShortcuts(ids, wanted);
  }

  void bind(unsigned generation, const PortalShortcuts& shortcuts) {
    PortalRequest::start(
        bus_, kShortcutsInterface, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString(),
         QVariantMap()},
        kRequestTimeoutMs, this, [this, generation](const PortalAnswer& a) {
          if (generation != generation_) return;
          if (a.code == 0 && a.results.contains(QStringLiteral("shortcuts")))
            setAssigned(shortcutsFrom(a.results.value(QStringLiteral("shortcuts"))));
          else if (a.code == 1)
            setDeclined(true);
          else
            // Cancel in GNOME's dialog answers 2; so may a desktop that took
            // some and not others: what the session lists then decides.
            list(generation, [this](const PortalShortcuts& known) {
              setAssigned(known);
              setDeclined(!coversWanted(known));
            });
        });
  }

  // What the session lists now, to `then` (not called when the session went or the desktop
  // did not answer).
  void list(unsigned generation, std::function<void(const PortalShortcuts&)> then) {
    if (session_.isEmpty()) return;
    PortalRequest::start(bus_, kShortcutsInterface, QStringLiteral("ListShortcuts"),
                         {QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap()},
                         kRequestTimeoutMs, this,
                         [this, generation, then = std::move(then)](const PortalAnswer& a) {
                           if (generation == generation_ && a.code == 0)
                             then(shortcutsFrom(a.results.value(QStringLiteral("shortcuts"))));
                         });
  }

  void closeSession() {
    if (session_.isEmpty()) return;
    bus_.asyncCall(QDBusMessage::createMethodCall(kPortalService, session_,
                                                  QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")));
    session_.clear();
  }

  void setDeclined(bool declined) {
    if (declined == declined_) return;
    declined_ = declined;
    if (onAssignedChanged) onAssignedChanged();
  }

  void setAssigned(const PortalShortcuts& shortcuts) {
    std::map<int, std::string> assigned;
    for (const PortalShortcut& s : shortcuts)
      if (const ShortcutName* name = nameOf(s.id))
        assigned[name->id] =
            s.properties.value(QStringLiteral("trigger_description")).toString().toStdString();
    if (assigned == assigned_) return;
    assigned_ = std::move(assigned);
    if (onAssignedChanged) onAssignedChanged();
  }

 private:
  QDBusConnection bus_;
  const QString sessionToken_;
  std::map<int, QString> wanted_;
  std::map<int, std::string> assigned_;
  QString session_;
  unsigned generation_ = 0;
  bool applyQueued_ = false;
  bool declined_ = false;
  std::string pressToken_;  // the activation token of the press being told
};

std::unique_ptr<Hotkeys> portalHotkeysOn(QDBusConnection bus) {
  if (!bus.isConnected()) return nullptr;
  // The desktop keeps the shortcuts under our id; without one, newer portals refuse them.
  registerWithPortal(bus);
  // Asking for the interface's version starts the portal when it is not running yet.
  QDBusMessage get = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << kShortcutsInterface << QStringLiteral("version");
  const QDBusMessage reply = callWithEvents(bus, get, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage) return nullptr;
  return std::make_unique<PortalHotkeys>(bus);
}

}  // namespace

std::unique_ptr<Hotkeys> createPortalHotkeys() { return portalHotkeysOn(portalBus()); }

std::unique_ptr<Hotkeys> createPortalHotkeysOnBus(const std::string& address) {
  const QString name = QStringLiteral("zol-portal-hotkeys:") + QString::fromStdString(address);
  return portalHotkeysOn(QDBusConnection::connectToBus(QString::fromStdString(address), name));
}

}  // namespace zol

#include "hotkeys_portal_qt.moc"
