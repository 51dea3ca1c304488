#pragma once
// The window shown before the desktop first asks whether the program may take pictures: what
// will be asked and why, and one button to go on. It keeps the keyboard focus while the
// desktop asks (the desktop shows its question only for the focused program).

#include <QWidget>

#include "platform/screen/screen.h"

class QEventLoop;
class QLabel;
class QPushButton;

namespace zol {

class PermissionWindow : public QWidget, public PermissionPrompt {
  Q_OBJECT
 public:
  explicit PermissionWindow(QWidget* parent = nullptr);

  bool ask() override;
  void dismiss() override;

  QLabel* L_Text = nullptr;
  QPushButton* B_Continue = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QEventLoop* waiting_ = nullptr;
  bool asking_ = false;  // from a yes until dismissed: the desktop is asking
};

}  // namespace zol
