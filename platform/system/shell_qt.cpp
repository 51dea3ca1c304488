#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <cstdio>

#include "base/error_text.h"
#include "platform/system/shell.h"

namespace zol {

void openFolderInShell(const std::string& folder,
                       const std::function<void(const std::string& message)>& onFailure) {
  const auto fail = [folder, onFailure](const std::string& reason) {
    if (onFailure) onFailure(errorText(error_texts::kCannotOpenFolder, folder, reason));
  };
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    fail(error_texts::kNoFolderOpener);
    return;
  }
  // xdg-open may wait for the file browser it started; the process is watched from the event
  // loop. Ending the program ends xdg-open only, not the file browser.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram(opener);
  process->setArguments({QFile::decodeName(folder.c_str())});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, fail](QProcess::ProcessError e) {
                     if (e != QProcess::FailedToStart) return;
                     fail(process->errorString().toStdString());
                     process->deleteLater();
                   });
  QObject::connect(
      process, &QProcess::finished, process,
      [process, fail](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status == QProcess::NormalExit && code == 0) return;
        // xdg-open says what went wrong on its error output; its last line is the reason.
        const QStringList lines = QString::fromLocal8Bit(process->readAllStandardError())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty()) {
          fail(lines.last().trimmed().toStdString());
        } else if (status == QProcess::NormalExit) {
          fail("xdg-open が終了ステータス " + std::to_string(code) + " で終わりました");
        } else {
          fail("xdg-open が異常終了しました");
        }
      });
  process->start();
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
// A shown window of the program that the user works with: no popup or tooltip, and no window
// outside the window manager's care (the tray icon's own window is one).
bool ownsBoxes(const QWidget* w) {
  return w && w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
         !(w->windowFlags() & Qt::BypassWindowManagerHint);
}

// The window an error box belongs to: the open modal window, else the active window of the
// program, else its one shown window (the focus may still be on its way back from a window
// that has just hidden, such as the preview); none while the program shows nothing or
// several windows and none of them is active (the box then stands for the application).
QWidget* errorBoxOwner() {
  for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
    if (ownsBoxes(w)) return w;
  QWidget* only = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!ownsBoxes(w)) continue;
    if (only) return nullptr;
    only = w;
  }
  return only;
}
}  // namespace

void showErrorBox(const std::string& message) {
  // Also on stderr (the session's log), where the message stays after the box is closed.
  std::fprintf(stderr, "%s: %s\n", applicationTitle().c_str(), message.c_str());
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QMessageBox::critical(errorBoxOwner(), QString::fromStdString(applicationTitle()),
                        QString::fromStdString(message));
}

void showNoteBox(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", applicationTitle().c_str(), message.c_str());
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QMessageBox::information(errorBoxOwner(), QString::fromStdString(applicationTitle()),
                           QString::fromStdString(message));
}

bool askYesNo(const std::string& question) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  return QMessageBox::question(errorBoxOwner(), QString::fromStdString(applicationTitle()),
                               QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace zol
