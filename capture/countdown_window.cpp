/*
 * Shows the countdown in this widget's own window or, when a panel was given, as a drawing the
 * panel displays while the widget itself stays hidden. Changes go into the labels first, and the
 * panel is then drawn again from them. The button and a click on the panel both end in onCancel.
 * hideFromScreen belongs right before the capture; it may run an event loop, so timers and other
 * callbacks can fire before it returns.
 */
#include "capture/countdown_window.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/overlay/corner_panel.h"
#include "platform/windows/window_state_x11.h"

namespace zol {
namespace {

// How long hideFromScreen waits at most for the window manager to take the window away.
constexpr int kGoneLimitMs = 1000;
// Where the screen cannot be asked (Wayland), the compositor is given this long to draw a
// frame without the window before the capture.
constexpr int kUncheckedGoneMs = 150;

}  // namespace

CountdownWindow::CountdownWindow(CornerPanel* panel, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      panel_(panel) {
  setObjectName(QStringLiteral("F_Countdown"));
  setWindowTitle(QStringLiteral("Zol ScreenShot - 取り込みの待ち時間"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);

  L_Seconds = new QLabel(this);
  L_Seconds->setObjectName(QStringLiteral("L_Seconds"));
  QFont big = L_Seconds->font();
  big.setPixelSize(16);
  big.setBold(true);
  L_Seconds->setFont(big);
  L_Seconds->setAlignment(Qt::AlignCenter);
  L_Note = new QLabel(this);
  L_Note->setObjectName(QStringLiteral("L_Note"));
  L_Note->setAlignment(Qt::AlignCenter);
  L_Note->setText(ignoredText());
  L_Note->setVisible(false);
  B_Cancel = new QPushButton(QStringLiteral("キャンセル"), this);
  B_Cancel->setObjectName(QStringLiteral("B_Cancel"));
  B_Cancel->setFocusPolicy(Qt::NoFocus);
  connect(B_Cancel, &QPushButton::clicked, this, [this] {
    if (onCancel) onCancel();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->addWidget(L_Seconds);
  layout->addWidget(L_Note);
  layout->addWidget(B_Cancel, 0, Qt::AlignCenter);
  // A fixed size: tiling compositors (sway) float such a window instead of tiling it.
  L_Seconds->setText(secondsText(kLongestShown));
  // Visible just for the measuring: a layout gives a hidden widget no room, so the fixed size
  // would be too small once the note appears.
  L_Note->setVisible(true);
  setFixedSize(sizeHint());
  L_Note->setVisible(false);

  noteTimer_ = new QTimer(this);
  noteTimer_->setSingleShot(true);
  noteTimer_->setInterval(kIgnoredNoteMs);
  connect(noteTimer_, &QTimer::timeout, this, [this] {
    L_Note->setVisible(false);
    redrawPanel();
  });
  if (panel_) panel_->onClick = [this](int x, int y) { panelClick(x, y); };
}

void CountdownWindow::panelClick(int x, int y) {
  // The button's geometry is relative to this window, as the click's point is, so the two compare
  // directly. A click that arrives after the panel was hidden is dropped.
  if (panel_ && panel_->shown() && B_Cancel->geometry().contains(x, y) && onCancel) onCancel();
}

void CountdownWindow::redrawPanel() {
  if (!panel_ || !panel_->shown()) return;
  // Never shown, the window lays its children out only when asked.
  layout()->activate();
  panel_->show(*this);
}

// With a panel the widget is never shown, so isVisible() would be false throughout the countdown.
bool CountdownWindow::shown() const { return panel_ ? panel_->shown() : isVisible(); }

QString CountdownWindow::secondsText(int seconds) {
  return QStringLiteral("%1 秒後に取り込みます").arg(seconds);
}

QString CountdownWindow::ignoredText() { return QStringLiteral("取り込みの待ち中です"); }

void CountdownWindow::placeAtCorner() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // QRect::right() is left + width - 1, hence the + 1. A work area 1920 wide from 0 has right() =
  // 1919, so a window 200 wide goes to x = 1919 + 1 - 200 - 16 = 1704.
  move(area.right() + 1 - width() - kCornerMargin, area.bottom() + 1 - height() - kCornerMargin);
}

void CountdownWindow::showSeconds(int seconds) {
  L_Seconds->setText(secondsText(seconds));
  if (panel_) {
    layout()->activate();
    panel_->show(*this);
    return;
  }
  // Later seconds change just the text; the window is placed once per showing.
  if (isVisible()) return;
  placeAtCorner();
  show();
  setKeepAbove(this, true);
}

void CountdownWindow::noteIgnored() {
  L_Note->setVisible(true);
  // Starting a running timer restarts it: a second ignored request after 1.5 s keeps the note
  // until 3.5 s.
  noteTimer_->start();
  redrawPanel();
}

void CountdownWindow::hideFromScreen() {
  // Stopped so that the old timeout cannot cut short a note of the next countdown.
  noteTimer_->stop();
  L_Note->setVisible(false);
  if (panel_) {
    panel_->hide();
    return;
  }
  // Read before hide(), which clears it; a window that was not up needs no waiting.
  const bool wasShown = isVisible();
  hide();
  if (!wasShown) return;
  QElapsedTimer waited;
  waited.start();
  const QString platform = QGuiApplication::platformName();
  const bool checked = platform == QLatin1String("xcb");
  if (!checked && !platform.startsWith(QLatin1String("wayland"))) return;  // offscreen
  const int limit = checked ? kGoneLimitMs : kUncheckedGoneMs;
  while (waited.elapsed() < limit) {
    if (checked && goneFromScreen(this)) return;
    // An event loop instead of a sleep keeps Qt handling events meanwhile. On X11 the screen is
    // asked again about every 5 ms, for up to 1000 ms; on Wayland there is one wait of 150 ms.
    QEventLoop loop;
    QTimer::singleShot(checked ? 5 : limit, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

}  // namespace zol
