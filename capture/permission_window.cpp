#include "capture/permission_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {
namespace {

const char* const kAskText =
    "デスクトップは、画面を取り込むプログラムに、初めての取り込みのときに一度だけ許可を求めます。\n"
    "「続ける」を押すと、デスクトップの確認が表示されます。「許可」（Allow）を選ぶと、この取り込み"
    "が"
    "続き、次からは何も聞かれません。";
const char* const kWaitText = "デスクトップの確認に答えてください。";

}  // namespace

PermissionWindow::PermissionWindow(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  setWindowTitle(QStringLiteral("画面の取り込みの許可 - Zol ScreenShot"));
  L_Text = new QLabel(this);
  L_Text->setWordWrap(true);
  L_Text->setMinimumWidth(360);
  B_Continue = new QPushButton(QStringLiteral("続ける"), this);
  B_Continue->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(L_Text);
  layout->addWidget(B_Continue, 0, Qt::AlignRight);
  connect(B_Continue, &QPushButton::clicked, this, [this] {
    if (waiting_) waiting_->exit(1);
  });
}

bool PermissionWindow::ask() {
  if (waiting_ || asking_) return false;  // asked again while the user or the desktop answers
  L_Text->setText(QString::fromUtf8(kAskText));
  B_Continue->setEnabled(true);
  show();
  raise();
  activateWindow();
  B_Continue->setFocus();
  QEventLoop loop;
  waiting_ = &loop;
  const bool goOn = loop.exec() == 1;
  waiting_ = nullptr;
  if (!goOn) {
    hide();
    return false;
  }
  // Shown, with the focus, while the desktop asks.
  L_Text->setText(QString::fromUtf8(kWaitText));
  B_Continue->setEnabled(false);
  asking_ = true;
  return true;
}

void PermissionWindow::dismiss() {
  asking_ = false;
  hide();
  // Off the screen before the capture is asked for: the display server has handled the hide.
  QCoreApplication::processEvents();
  QGuiApplication::sync();
}

void PermissionWindow::closeEvent(QCloseEvent* event) {
  if (waiting_) waiting_->exit(0);
  event->accept();
}

}  // namespace zol
