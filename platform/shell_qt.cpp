#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

#include <cstdio>

#include "platform/shell.h"

namespace zol {

void openFolderInShell(const std::string& folder) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(folder.c_str())));
}

std::string applicationTitle() {
  // Qt's display name falls back to the application name (the executable's); only a
  // name set on purpose is a title.
  const QString display = QGuiApplication::applicationDisplayName();
  if (!display.isEmpty() && display != QCoreApplication::applicationName())
    return display.toStdString();
  return "Zol ScreenShot";
}

namespace {
// The window an error box belongs to: the open modal window, else the active window of the
// program; none while the program shows nothing (the box then stands for the application).
QWidget* errorBoxOwner() {
  for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
    if (w && w->isVisible() && w->windowType() != Qt::Popup) return w;
  return nullptr;
}
}  // namespace

void showErrorBox(const std::string& message) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "%s: %s\n", applicationTitle().c_str(), message.c_str());
    return;
  }
  QMessageBox::critical(errorBoxOwner(), QString::fromStdString(applicationTitle()),
                        QString::fromStdString(message));
}

}  // namespace zol
