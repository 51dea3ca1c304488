#pragma once
// The small window of a delayed capture's countdown: the seconds left, a line when a request
// was ignored, and キャンセル. Frameless, above every other window, never taking the focus (a
// window capture at the end takes the window active then). Placed at the bottom right of the
// screen where the desktop lets a window place itself (X11); elsewhere where the desktop puts
// it.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace zol {

class CountdownWindow : public QWidget {
  Q_OBJECT
 public:
  explicit CountdownWindow(QWidget* parent = nullptr);

  // Shows the seconds left, the window first shown (and kept above) when hidden.
  void showSeconds(int seconds);
  // Says for a moment (kIgnoredNoteMs) that a capture request was ignored.
  void noteIgnored();
  // Hides the window and returns once the screen shows nothing of it (bounded: a window
  // manager that never unmaps its frame does not stop the capture), so that a capture taken
  // next never has it in the picture.
  void hideFromScreen();

  // キャンセル was pressed (the window is still shown; the caller hides it).
  std::function<void()> onCancel;

  static constexpr int kIgnoredNoteMs = 2000;
  // The widest seconds the window makes room for.
  static constexpr int kLongestShown = 60;

  // The window's texts, for its tests and for the tray icon's tip.
  static QString secondsText(int seconds);
  static QString ignoredText();

  QLabel* L_Seconds = nullptr;
  QLabel* L_Note = nullptr;
  QPushButton* B_Cancel = nullptr;

 private:
  void placeAtCorner();
  QTimer* noteTimer_ = nullptr;
};

}  // namespace zol
