#pragma once
// The GlobalShortcuts portal's list of shortcuts, a(sa{sv}): each shortcut's id and its
// properties (description, preferred_trigger, trigger_description), as QtDBus marshals it.

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace zol {

struct PortalShortcut {
  QString id;
  QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

inline QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s) {
  arg.beginStructure();
  arg << s.id << s.properties;
  arg.endStructure();
  return arg;
}

inline const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s) {
  arg.beginStructure();
  arg >> s.id >> s.properties;
  arg.endStructure();
  return arg;
}

}  // namespace zol

Q_DECLARE_METATYPE(zol::PortalShortcut)
Q_DECLARE_METATYPE(zol::PortalShortcuts)

namespace zol {

// Makes the list known to QtDBus; calling it again does nothing.
inline void registerPortalShortcutTypes() {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<PortalShortcuts>();
}

}  // namespace zol
