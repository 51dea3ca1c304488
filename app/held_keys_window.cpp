/*
 * Builds the window once; after that showNote changes its text and brings it forward, as often as
 * it is called. The choices are not carried out here: the owner sets onFreeKeys and onOtherKeys,
 * and the buttons call them.
 */
#include "app/held_keys_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zol {

HeldKeysWindow::HeldKeysWindow(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  setWindowTitle(QStringLiteral("デスクトップのキー - Zol ScreenShot"));
  L_Text = new QLabel(this);
  L_Text->setWordWrap(true);
  L_Text->setMinimumWidth(360);
  B_FreeKeys = new QPushButton(QStringLiteral("キーをデスクトップから外す"), this);
  B_OtherKeys = new QPushButton(QStringLiteral("ほかのキーにする"), this);
  B_Close = new QPushButton(QStringLiteral("閉じる"), this);
  B_FreeKeys->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(B_FreeKeys);
  buttons->addWidget(B_OtherKeys);
  buttons->addWidget(B_Close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(L_Text);
  layout->addLayout(buttons);
  // The callback is looked up at the click, so it may be set after construction. The window stays
  // open; hiding it is left to the callback.
  connect(B_FreeKeys, &QPushButton::clicked, this, [this] {
    if (onFreeKeys) onFreeKeys();
  });
  connect(B_OtherKeys, &QPushButton::clicked, this, [this] {
    // Hidden first, so it is out of the way when the callback opens another window.
    hide();
    if (onOtherKeys) onOtherKeys();
  });
  connect(B_Close, &QPushButton::clicked, this, &QWidget::hide);
}

void HeldKeysWindow::showNote(const QString& note) {
  L_Text->setText(note +
                  QStringLiteral("\n「キーをデスクトップから外す」を押すと、このキーで取り込めます"
                                 "（Zol ScreenShot の終了時にデスクトップに戻ります）。"
                                 "ほかのキーは設定ウィンドウで選べます。"));
  show();
  raise();
  activateWindow();
  B_FreeKeys->setFocus();
}

}  // namespace zol
