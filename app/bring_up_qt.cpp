/*
 * Takes away only the minimised bit before activation, so a maximised window comes back maximised.
 */
#include "app/bring_up_qt.h"

#include <QWidget>

#include "platform/windows/activation_qt.h"

namespace zol {

void bringUp(QWidget* w, const std::string& token) {
  if (w->isMinimized())
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  activateWithToken(w, token);
}

}  // namespace zol
