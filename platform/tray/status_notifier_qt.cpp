// The item follows the StatusNotifierItem interface (org.kde.StatusNotifierItem) and its menu
// the dbusmenu interface (com.canonical.dbusmenu, version 3) as panels read them: properties,
// GetLayout with the entries as nested (id, properties, children) records, and "clicked"
// events. The menu's layout is built from the QMenu's actions at each request, so a changed
// entry (an entry disabled while a window is open) reaches the host with LayoutUpdated.

#include "platform/tray/status_notifier_qt.h"

#include <algorithm>

#include <QAction>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>
#include <QMenu>
#include <QMetaObject>
#include <QVariantMap>

namespace zol {

// One size of the icon, sent as (iiay). The array holds width * height * 4 bytes, row after row
// without padding.
struct SniPixmap {
  int width = 0;
  int height = 0;
  QByteArray argb;  // ARGB32 in network byte order
};
// Sent as (sa(iiay)ss); the order of the fields in the stream operators is the wire format, not
// the order here.
struct SniToolTip {
  QString iconName;
  QList<SniPixmap> pixmaps;
  QString title;
  QString text;
};
// One entry with everything below it, as GetLayout returns it. An empty child list is a leaf, or a
// level the requested depth left out.
struct MenuLayout {
  int id = 0;
  QVariantMap properties;
  QList<MenuLayout> children;
};
// An entry's properties without its children, the element of GetGroupProperties' answer.
struct MenuItemProperties {
  int id = 0;
  QVariantMap properties;
};
// One element of the array that EventGroup receives, sent as (isvu).
struct MenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};

}  // namespace zol

// These stand outside the namespace because the macro specializes a Qt template, and before the
// operators because the MenuLayout one already puts its own type into a QVariant.
Q_DECLARE_METATYPE(zol::SniPixmap)
Q_DECLARE_METATYPE(zol::SniToolTip)
Q_DECLARE_METATYPE(zol::MenuLayout)
Q_DECLARE_METATYPE(zol::MenuItemProperties)
Q_DECLARE_METATYPE(zol::MenuEvent)

namespace zol {

// The stream operators come in pairs, since registering a type with QtDBus takes both directions.
// Each pair has to name the same fields in the same order: QtDBus derives the D-Bus signature from
// what is written, and a host that expects another signature cannot read the record.
QDBusArgument& operator<<(QDBusArgument& a, const SniPixmap& p) {
  a.beginStructure();
  a << p.width << p.height << p.argb;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniPixmap& p) {
  a.beginStructure();
  a >> p.width >> p.height >> p.argb;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const SniToolTip& t) {
  a.beginStructure();
  a << t.iconName << t.pixmaps << t.title << t.text;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniToolTip& t) {
  a.beginStructure();
  a >> t.iconName >> t.pixmaps >> t.title >> t.text;
  a.endStructure();
  return a;
}
// Children go as variants, each holding a (ia{sv}av) record: the signature the interface
// gives them.
QDBusArgument& operator<<(QDBusArgument& a, const MenuLayout& m) {
  a.beginStructure();
  a << m.id << m.properties;
  a.beginArray(qMetaTypeId<QDBusVariant>());
  // A child inside the variant is written by this same operator, so the nesting follows the depth
  // of the tree.
  for (const MenuLayout& child : m.children) a << QDBusVariant(QVariant::fromValue(child));
  a.endArray();
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuLayout& m) {
  a.beginStructure();
  a >> m.id >> m.properties;
  a.beginArray();
  while (!a.atEnd()) {
    QDBusVariant v;
    a >> v;
  }
  a.endArray();
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const MenuItemProperties& m) {
  a.beginStructure();
  a << m.id << m.properties;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuItemProperties& m) {
  a.beginStructure();
  a >> m.id >> m.properties;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const MenuEvent& e) {
  a.beginStructure();
  a << e.id << e.eventId << e.data << e.timestamp;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuEvent& e) {
  a.beginStructure();
  a >> e.id >> e.eventId >> e.data >> e.timestamp;
  a.endStructure();
  return a;
}

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");

// Has to run before any of these types crosses the bus, which is why the item's constructor calls
// it first. The static makes it happen once, however many items are created. The lists are types
// of their own to QtDBus and need their own registration.
void registerTypes() {
  static const bool done = [] {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<QList<SniPixmap>>();
    qDBusRegisterMetaType<SniToolTip>();
    qDBusRegisterMetaType<MenuLayout>();
    qDBusRegisterMetaType<MenuItemProperties>();
    qDBusRegisterMetaType<QList<MenuItemProperties>>();
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<QList<MenuEvent>>();
    return true;
  }();
  (void)done;
}

// Renders the icon at several sizes so that the host can pick the one nearest to its panel. It
// runs anew at each read of the property, so nothing has to be refreshed here when the icon
// differs.
QList<SniPixmap> pixmapsOf(const QIcon& icon) {
  QList<SniPixmap> out;
  for (const int size : {16, 22, 24, 32, 48}) {
    // ARGB32 has colours that are not multiplied by alpha, and 32-bit pixels that can be read as
    // QRgb below.
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) continue;
    SniPixmap p;
    // The size comes from the image, not from the request: an icon may deliver another size than
    // the one asked for, and the host needs the numbers that match the bytes.
    p.width = image.width();
    p.height = image.height();
    p.argb.reserve(p.width * p.height * 4);
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = row[x];
        // Taking the channels by value gives the byte order A, R, G, B on any machine: 0x80FF0000
        // becomes 80 FF 00 00. Copying the row whole would reverse it on a little-endian one.
        p.argb.append(static_cast<char>(qAlpha(c)));
        p.argb.append(static_cast<char>(qRed(c)));
        p.argb.append(static_cast<char>(qGreen(c)));
        p.argb.append(static_cast<char>(qBlue(c)));
      }
    }
    out << p;
  }
  return out;
}

// "&Settings" as dbusmenu writes a mnemonic: "_Settings"; "&&" is a plain "&", "_" doubled.
QString dbusMenuLabel(QString text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('&')) {
      // Both characters are used up here, so that the second "&" is not taken for a mnemonic: "A
      // && &B" becomes "A & _B".
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      } else {
        out += QLatin1Char('_');
      }
    } else if (c == QLatin1Char('_')) {
      // A single underscore would mark the next letter as the mnemonic: "a_b" has to go out as
      // "a__b".
      out += QStringLiteral("__");
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// The menu's side: ids are the actions' places in the menu plus one; 0 is the root. An entry
// of a submenu (one level) is its place in the submenu plus one, plus kSubmenuIdStep times the
// submenu's id.
class StatusNotifierMenu : public QObject {
  Q_OBJECT
 public:
  // Watches the entries and those one submenu down, the levels that have ids. The QMenu is not
  // owned; a null one gives a root without entries.
  explicit StatusNotifierMenu(QMenu* menu) : menu_(menu) {
    if (!menu) return;
    for (QAction* a : menu->actions()) {
      watch(a);
      if (a->menu())
        for (QAction* child : a->menu()->actions()) watch(child);
    }
  }

  // Goes up with each watched change and is returned with the layout, so that a host can tell
  // whether the layout it holds is older than the one announced.
  uint revision() const { return revision_; }

  // Builds the full set first and then picks the wanted names; an empty list of names means all of
  // them. An id without an entry gives an empty map, so callers that must tell it from an entry
  // ask exists().
  QVariantMap properties(int id, const QStringList& names) const {
    QVariantMap p;
    if (id == 0) {
      p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (QAction* a = action(id)) {
      // This property is how a host learns that an entry opens a submenu.
      if (a->menu()) p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
      if (a->isSeparator()) {
        p.insert(QStringLiteral("type"), QStringLiteral("separator"));
      } else {
        p.insert(QStringLiteral("label"), dbusMenuLabel(a->text()));
        if (a->isCheckable()) {
          // An action in a group is shown as a radio button, a checkable one on its own as a check
          // mark.
          p.insert(QStringLiteral("toggle-type"),
                   a->actionGroup() ? QStringLiteral("radio") : QStringLiteral("checkmark"));
          p.insert(QStringLiteral("toggle-state"), a->isChecked() ? 1 : 0);
        }
      }
      p.insert(QStringLiteral("enabled"), a->isEnabled());
      p.insert(QStringLiteral("visible"), a->isVisible());
    }
    if (names.isEmpty()) return p;
    QVariantMap wanted;
    for (const QString& n : names)
      if (p.contains(n)) wanted.insert(n, p.value(n));
    return wanted;
  }

  // Depth 0 gives the entry alone, 1 its children without theirs, and a negative depth the whole
  // tree. The recursion ends on a negative depth too, because entries() gives nothing for ids from
  // kSubmenuIdStep up.
  MenuLayout layout(int parentId, int depth, const QStringList& names) const {
    MenuLayout m;
    m.id = parentId;
    m.properties = properties(parentId, names);
    if (depth == 0) return m;
    for (const int id : childIds(parentId)) {
      if (depth == 1)
        m.children << MenuLayout{id, properties(id, names), {}};
      else
        m.children << layout(id, depth < 0 ? depth : depth - 1, names);
    }
    return m;
  }

  // The root has no QAction but is a valid id, hence the separate test.
  bool exists(int id) const { return id == 0 || action(id) != nullptr; }

  // A "clicked" event runs the entry from the event loop, after the host has its answer.
  void clicked(int id) {
    // The id is looked up when the event arrives, against the menu as it is then. The root,
    // separators and disabled entries are ignored without an error.
    QAction* a = action(id);
    if (!a || !a->isEnabled() || a->isSeparator()) return;
    // The action may be deleted between the event and the queued call; the guarded pointer is then
    // null and nothing runs.
    QPointer<QAction> guard(a);
    QMetaObject::invokeMethod(
        this,
        [guard] {
          if (guard) guard->trigger();
        },
        Qt::QueuedConnection);
  }

 signals:
  void layoutChanged(uint revision, int parent);

 private:
  // Also the limit on entries: places run from 1 to 999, so an entry's id cannot run into the next
  // submenu's range.
  static constexpr int kSubmenuIdStep = 1000;

  // The entries of the menu (0) or of a submenu's entry.
  QList<QAction*> entries(int parentId) const {
    if (!menu_) return {};
    if (parentId == 0) return menu_->actions();
    if (parentId >= kSubmenuIdStep) return {};
    QAction* a = action(parentId);
    return a && a->menu() ? a->menu()->actions() : QList<QAction*>{};
  }
  // Entry 2 of the root has id 2, and when it opens a submenu its entries are 2001, 2002 and so
  // on. Entries past the 999th are left out, as they would have no id of their own.
  QList<int> childIds(int parentId) const {
    QList<int> ids;
    const int base = parentId == 0 ? 0 : parentId * kSubmenuIdStep;
    const qsizetype count = std::min<qsizetype>(entries(parentId).size(), kSubmenuIdStep - 1);
    for (int i = 0; i < count; ++i) ids << base + i + 1;
    return ids;
  }
  // The reverse of childIds: 2003 splits into parent 2 and place 3, while 3 has parent 0 and is
  // looked up in the menu itself. 1000 has place 0 and names nothing. For a submenu entry this
  // calls entries(), which calls back here with the parent's id; that id is below the step, so the
  // second call ends at the root.
  QAction* action(int id) const {
    if (!menu_ || id <= 0) return nullptr;
    const int parentId = id / kSubmenuIdStep;
    // Only one submenu level has ids; a larger id would need a parent that is itself a submenu
    // entry.
    if (parentId >= kSubmenuIdStep) return nullptr;
    const QList<QAction*> actions = entries(parentId);
    const int place = id % kSubmenuIdStep;
    return place >= 1 && place <= actions.size() ? actions[place - 1] : nullptr;
  }
  void watch(QAction* a) {
    // The signal names the root as changed even for a submenu's entry, so the host fetches the
    // tree again from the top. The revision goes up before it is sent, so a GetLayout that follows
    // returns at least the announced number.
    connect(a, &QAction::changed, this, [this] { emit layoutChanged(++revision_, 0); });
  }

  // The menu belongs to someone else and may go first; the pointer then turns null and each lookup
  // finds no entry.
  QPointer<QMenu> menu_;
  uint revision_ = 1;
};

namespace {

// The item's face on the bus: QtDBus exports the properties, slots and signals declared here under
// the interface name in the class info. Their names and types are therefore the protocol, and
// renaming one breaks hosts. It is a child of the item, as an adaptor has to be, and is deleted
// with it.
class ItemAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ windowId)
  Q_PROPERTY(QString IconThemePath READ empty)
  Q_PROPERTY(QString IconName READ empty)
  Q_PROPERTY(QList<zol::SniPixmap> IconPixmap READ iconPixmap)
  Q_PROPERTY(QString OverlayIconName READ empty)
  Q_PROPERTY(QList<zol::SniPixmap> OverlayIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionIconName READ empty)
  Q_PROPERTY(QList<zol::SniPixmap> AttentionIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ empty)
  Q_PROPERTY(zol::SniToolTip ToolTip READ toolTip)
  Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ menu)

 public:
  explicit ItemAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), item_(item) {
    // Relaying would tie signals together by equal names. The item's signal has another name than
    // the protocol's, so it is connected by hand.
    setAutoRelaySignals(false);
    connect(item, &StatusNotifierItem::toolTipChanged, this, &ItemAdaptor::NewToolTip);
  }

  QString category() const { return QStringLiteral("ApplicationStatus"); }
  QString id() const { return QCoreApplication::applicationName(); }
  QString title() const { return QCoreApplication::applicationName(); }
  QString status() const { return QStringLiteral("Active"); }
  int windowId() const { return 0; }
  // With no icon name given, the host draws the icon from IconPixmap.
  QString empty() const { return {}; }
  QList<SniPixmap> iconPixmap() const { return pixmapsOf(item_->icon()); }
  QList<SniPixmap> noPixmaps() const { return {}; }
  SniToolTip toolTip() const {
    SniToolTip t;
    // The program's text goes out as the title; icon and body stay empty.
    t.title = item_->toolTip();
    return t;
  }
  // Tells the host that the item is there for its menu, which it should open on an ordinary click
  // as well.
  bool itemIsMenu() const { return true; }
  QDBusObjectPath menu() const { return QDBusObjectPath(kMenuPath); }

 public slots:
  void Activate(int, int) {
    // Queued, so that the host's call is answered before the program reacts; a handler that opens
    // a modal window would otherwise hold the answer back. The pointer position is not passed on.
    QMetaObject::invokeMethod(item_, &StatusNotifierItem::activated, Qt::QueuedConnection);
  }
  void SecondaryActivate(int, int) {}
  // The host shows the menu itself (Menu); nothing is placed at the pointer.
  void ContextMenu(int, int) {}
  void Scroll(int, const QString&) {}
  // A token of the desktop's for the window that the click about to come opens (xdg
  // activation on Wayland); kept until the program takes it.
  void ProvideXdgActivationToken(const QString& token) { item_->provideActivationToken(token); }

 signals:
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  StatusNotifierItem* item_;
};

// The menu's face on the bus, built like the item's adaptor. It keeps no state: each call is
// answered from the StatusNotifierMenu, its parent, which reads the QMenu's actions at that
// moment.
class MenuAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ version)
  Q_PROPERTY(QString TextDirection READ textDirection)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

 public:
  explicit MenuAdaptor(StatusNotifierMenu* menu) : QDBusAbstractAdaptor(menu), menu_(menu) {
    setAutoRelaySignals(false);
    connect(menu, &StatusNotifierMenu::layoutChanged, this, &MenuAdaptor::LayoutUpdated);
  }

  uint version() const { return 3; }
  QString textDirection() const { return QStringLiteral("ltr"); }
  QString status() const { return QStringLiteral("normal"); }
  QStringList iconThemePath() const { return {}; }

 public slots:
  // QtDBus sends the return value as the first result and the non-const reference as the second,
  // so the answer is the revision and then the layout.
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 zol::MenuLayout& layout) {
    layout = menu_->layout(parentId, recursionDepth, propertyNames);
    return menu_->revision();
  }
  QList<zol::MenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                    const QStringList& propertyNames) {
    QList<MenuItemProperties> out;
    for (const int id : ids) {
      // Unknown ids are left out, so the answer can be shorter than the request; each record
      // carries its id for matching.
      if (!menu_->exists(id)) continue;
      out << MenuItemProperties{id, menu_->properties(id, propertyNames)};
    }
    return out;
  }
  QDBusVariant GetProperty(int id, const QString& name) {
    return QDBusVariant(menu_->properties(id, {name}).value(name));
  }
  void Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    // Other events, such as hovering or opening, need no reaction.
    if (eventId == QLatin1String("clicked")) menu_->clicked(id);
  }
  // The known entries are still served when others are not; the answer lists only the ids that
  // were not found.
  QList<int> EventGroup(const QList<zol::MenuEvent>& events) {
    QList<int> unknown;
    for (const MenuEvent& e : events) {
      if (!menu_->exists(e.id))
        unknown << e.id;
      else if (e.eventId == QLatin1String("clicked"))
        menu_->clicked(e.id);
    }
    return unknown;
  }
  // False says that the host need not fetch the layout again before showing: changes were already
  // announced by LayoutUpdated.
  bool AboutToShow(int) { return false; }
  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    for (const int id : ids)
      if (!menu_->exists(id)) idErrors << id;
    // The empty list means that no entry needs an update; unknown ids go back through the second
    // result.
    return {};
  }

 signals:
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  StatusNotifierMenu* menu_;
};

}  // namespace

// The service name holds the process id, so two running copies of the program do not compete for
// one name. Nothing is on the bus until show().
StatusNotifierItem::StatusNotifierItem(const QIcon& icon, QObject* parent)
    : QObject(parent),
      icon_(icon),
      serviceName_(QStringLiteral("org.kde.StatusNotifierItem-%1-1")
                       .arg(QCoreApplication::applicationPid())) {
  registerTypes();
  // The parent owns the adaptor, and exporting the item's adaptors finds it among the children.
  new ItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem() { hide(); }

// Asks the bus whether the watcher's name has an owner. Without a session bus the answer is false,
// and a failed query reads as false too.
bool StatusNotifierItem::hostAvailable() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() &&
         bus.interface()->isServiceRegistered(kWatcherService).value();
}

// May be called again while shown: the exports are made once, but the watcher is told each time,
// so a watcher that started later can learn of the item this way.
bool StatusNotifierItem::show() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  if (!registered_) {
    // The objects are exported before the name is taken and the watcher told, because the host may
    // read the properties as soon as it hears of the item.
    if (!bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors)) return false;
    if (menu_) bus.registerObject(kMenuPath, menu_, QDBusConnection::ExportAdaptors);
    bus.registerService(serviceName_);
    registered_ = true;
  }
  shown_ = true;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                     kWatcherService, QStringLiteral("RegisterStatusNotifierItem"));
  call << serviceName_;
  // The answer is not waited for, so a slow panel cannot stall the program. True therefore means
  // that the request was sent, not that an icon is visible.
  bus.call(call, QDBus::NoBlock);
  return true;
}

// Also run by the destructor, so a second call has to do nothing. The watcher gets no call; the
// item withdraws by giving up its bus name.
void StatusNotifierItem::hide() {
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(serviceName_);
  bus.unregisterObject(kMenuPath);
  bus.unregisterObject(kItemPath);
  registered_ = false;
  shown_ = false;
}

QString StatusNotifierItem::takeActivationToken() {
  QString token;
  // The swap leaves the member empty, so a token is handed out once and a later call gets an empty
  // string until the host provides another.
  token.swap(activationToken_);
  return token;
}

void StatusNotifierItem::setToolTip(const QString& text) {
  // An unchanged text sends no signal, which spares the host a needless read of the property.
  if (text == toolTip_) return;
  toolTip_ = text;
  emit toolTipChanged();
}

// Works before and after show(): a menu set earlier is exported by show(), one set later is
// exported here. The QMenu stays with the caller; only the wrapper around it is owned.
void StatusNotifierItem::setMenu(QMenu* menu) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The old wrapper leaves the bus before it is deleted, which frees the path for the new one.
  if (registered_ && menu_) bus.unregisterObject(kMenuPath);
  delete menu_;
  menu_ = new StatusNotifierMenu(menu);
  // The adaptor has to be attached before the wrapper is registered below, since the export covers
  // the adaptors of the object.
  new MenuAdaptor(menu_);
  menu_->setParent(this);
  if (registered_) bus.registerObject(kMenuPath, menu_, QDBusConnection::ExportAdaptors);
}

}  // namespace zol

#include "status_notifier_qt.moc"
