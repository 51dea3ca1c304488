#include "app/bring_up_qt.h"

#include <QWidget>

namespace zol {

void bringUp(QWidget* w) {
  if (w->isMinimized())
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace zol
