#pragma once
// The window of the first start where the desktop assigned our keys but its own screenshot
// tool takes them first (GNOME): says so, and offers to free them there and then, to choose
// other keys in the settings window, or to close. Shown once per user.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace zol {

class HeldKeysWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HeldKeysWindow(QWidget* parent = nullptr);

  // Shown with `note` (the settings window's note on the held keys).
  void showNote(const QString& note);

  std::function<void()> onFreeKeys;   // 「キーをデスクトップから外す」
  std::function<void()> onOtherKeys;  // 「ほかのキーにする」: the settings window

  QLabel* L_Text = nullptr;
  QPushButton* B_FreeKeys = nullptr;
  QPushButton* B_OtherKeys = nullptr;
  QPushButton* B_Close = nullptr;
};

}  // namespace zol
