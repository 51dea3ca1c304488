#include "platform/shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QUrl>

namespace zol {

void openFolderInShell(const std::string& folder) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(folder.c_str())));
}

void showErrorBox(const std::string& message) {
  QMessageBox::critical(nullptr, QStringLiteral("Zol ScreenShot"), QString::fromStdString(message));
}

}  // namespace zol
