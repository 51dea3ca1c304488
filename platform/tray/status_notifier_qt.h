#pragma once
// A StatusNotifierItem of the program's own on the session bus, with its menu exported as
// com.canonical.dbusmenu. Unlike Qt's item it says ItemIsMenu: a host then shows the menu for
// the left button as for the right one, which a program in a Wayland session cannot do itself
// (it cannot place a menu at the pointer outside its own windows).

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;

namespace zol {

class StatusNotifierMenu;

class StatusNotifierItem : public QObject {
  Q_OBJECT
 public:
  explicit StatusNotifierItem(const QIcon& icon, QObject* parent = nullptr);
  ~StatusNotifierItem() override;

  // True when a StatusNotifierWatcher (a host's registry) is on the session bus.
  static bool hostAvailable();

  // Registers the item on the session bus and with the watcher (again, when shown already:
  // a new watcher has to hear of it). False when there is no session bus.
  bool show();
  // Takes the item off the bus.
  void hide();
  bool isShown() const { return shown_; }

  void setToolTip(const QString& text);
  // The menu that hosts show; its entries run when picked there. Must outlive the item, or
  // be deleted first (then the host finds an empty menu).
  void setMenu(QMenu* menu);

  // The activation token the host handed over last (ProvideXdgActivationToken, which hosts
  // call before the clicks they pass on: Activate, SecondaryActivate, the menu's "clicked"
  // event), once: empty when none came since the last take.
  QString takeActivationToken();

  // Read and called by the bus adaptor.
  void provideActivationToken(const QString& token) { activationToken_ = token; }
  QString toolTip() const { return toolTip_; }
  QIcon icon() const { return icon_; }
  QString serviceName() const { return serviceName_; }

 signals:
  // A host that does not show menus for the left button asked for the item's action.
  void activated();
  void toolTipChanged();

 private:
  QIcon icon_;
  QString toolTip_;
  QString serviceName_;
  QString activationToken_;
  StatusNotifierMenu* menu_ = nullptr;
  bool shown_ = false;
  bool registered_ = false;
};

}  // namespace zol
