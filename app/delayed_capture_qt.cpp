// Delayed captures and the captures of the tray menu: the countdown, its window and the tray
// icon's tip, and the wait for the menu to go before its capture.

#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

#include "app/main_window.h"
#include "capture/countdown_window.h"
#include "platform/windows/window_state_x11.h"

namespace zol {
namespace {

constexpr int kSecondMs = 1000;
// How often, and how long at most, the tray menu's capture waits for the menu to go and the
// window active before it to be active again.
constexpr int kMenuCheckMs = 10;
constexpr int kMenuWaitLimitMs = 1000;

std::string countdownTip(int seconds) {
  return std::string(kTrayTip) + " - " + CountdownWindow::secondsText(seconds).toStdString();
}

}  // namespace

void TF_ZolScreenShotMain::createCountdown() {
  countdownWindow_ = std::make_unique<CountdownWindow>(services_.countdownPanel);
  countdownWindow_->onCancel = [this] { cancelCountdown(); };
  countdownTimer_ = new QTimer(this);
  countdownTimer_->setTimerType(Qt::PreciseTimer);
  countdownTimer_->setInterval(kSecondMs);
  connect(countdownTimer_, &QTimer::timeout, this, [this] { tickCountdown(); });

  menuWaitTimer_ = new QTimer(this);
  menuWaitTimer_->setInterval(kMenuCheckMs);
  // The window active before the menu: a window capture chosen in the menu takes it.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { menuActiveWindow_ = activeWindowId(); });
}

bool TF_ZolScreenShotMain::admitCapture() {
  if (countdown_.admit()) return true;
  countdownWindow_->noteIgnored();
  return false;
}

void TF_ZolScreenShotMain::captureAfter(int hotkeyId, int seconds) {
  if (seconds <= 0) {
    WMHotKey(hotkeyId);
    return;
  }
  if (askingPermission_) return;  // as WMHotKey drops a press meanwhile
  const bool wasRunning = countdown_.running();
  if (!countdown_.start(hotkeyId, seconds)) {
    if (wasRunning) countdownWindow_->noteIgnored();
    return;
  }
  showCountdown();
  countdownTimer_->start();
}

void TF_ZolScreenShotMain::showCountdown() {
  countdownWindow_->showSeconds(countdown_.secondsLeft());
  services_.tray.modify(countdownTip(countdown_.secondsLeft()));
}

void TF_ZolScreenShotMain::tickCountdown() {
  const std::optional<int> fired = countdown_.tick();
  if (countdown_.running()) {
    showCountdown();
    return;
  }
  countdownTimer_->stop();
  services_.tray.modify(kTrayTip);
  // Gone from the screen first: the capture never has the countdown in it.
  countdownWindow_->hideFromScreen();
  if (fired) WMHotKey(*fired);
}

void TF_ZolScreenShotMain::cancelCountdown() {
  if (!countdown_.running()) return;
  countdown_.cancel();
  countdownTimer_->stop();
  services_.tray.modify(kTrayTip);
  countdownWindow_->hideFromScreen();
}

void TF_ZolScreenShotMain::menuCapture(int hotkeyId, int seconds) {
  // The entry runs as the menu closes; the menu may still be on the screen, and the window
  // active before it not yet active again.
  menuWaitTimer_->disconnect();
  const auto started = std::make_shared<QElapsedTimer>();
  started->start();
  connect(menuWaitTimer_, &QTimer::timeout, this, [this, hotkeyId, seconds, started] {
    const bool menuGone = !PopupMenu1->isVisible() && goneFromScreen(PopupMenu1);
    const unsigned long active = activeWindowId();
    const bool windowBack = menuActiveWindow_ == 0 || active == menuActiveWindow_;
    if ((!menuGone || !windowBack) && started->elapsed() < kMenuWaitLimitMs) return;
    menuWaitTimer_->stop();
    menuWaitTimer_->disconnect();
    captureAfter(hotkeyId, seconds);
  });
  menuWaitTimer_->start();
}

}  // namespace zol
