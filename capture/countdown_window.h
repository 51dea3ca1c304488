#pragma once
// The small window of a delayed capture's countdown: the seconds left, a line when a request
// was ignored, and キャンセル. Frameless, above every other window, never taking the focus (a
// window capture at the end takes the window active then). Placed at the bottom right of the
// screen where the desktop lets a window place itself (X11). Where the compositor has a layer
// for such panels (sway, KWin), the window is never shown itself: a corner panel
// (platform/overlay/corner_panel.h) shows its drawing there, and its clicks come back to it.
// Elsewhere (GNOME) it is a window where the desktop puts it.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace zol {

class CornerPanel;

class CountdownWindow : public QWidget {
  Q_OBJECT
 public:
  // With a `panel` (which outlives the window), the countdown is shown in it.
  explicit CountdownWindow(CornerPanel* panel = nullptr, QWidget* parent = nullptr);

  // Shows the seconds left, the window first shown (and kept above) when hidden.
  void showSeconds(int seconds);
  // Says for a moment (kIgnoredNoteMs) that a capture request was ignored.
  void noteIgnored();
  // True while the countdown is shown, in the window or in the panel.
  bool shown() const;
  // Hides the window and returns once the screen shows nothing of it (bounded: a window
  // manager that never unmaps its frame does not stop the capture), so that a capture taken
  // next never has it in the picture.
  void hideFromScreen();

  // キャンセル was pressed (the window is still shown; the caller hides it).
  std::function<void()> onCancel;

  static constexpr int kIgnoredNoteMs = 2000;
  // The widest seconds the window makes room for.
  static constexpr int kLongestShown = 60;
  // The distance from the work area's right and bottom edges.
  static constexpr int kCornerMargin = 16;

  // The window's texts, for its tests and for the tray icon's tip.
  static QString secondsText(int seconds);
  static QString ignoredText();

  QLabel* L_Seconds = nullptr;
  QLabel* L_Note = nullptr;
  QPushButton* B_Cancel = nullptr;

 private:
  void placeAtCorner();
  // The panel's click at a point of the window: キャンセル when it is on the button.
  void panelClick(int x, int y);
  // Draws the panel anew after a change of the window's contents.
  void redrawPanel();
  CornerPanel* panel_ = nullptr;
  QTimer* noteTimer_ = nullptr;
};

}  // namespace zol
