// The main window itself: its services wired to the job, the keys, the tray and the remote
// requests; the start-up timer, the hotkey and tray events, the window's own events and its
// buttons. The form, the settings copy, the key registration, the desktop-keys panel, the
// viewer and the remote requests are in files of their own (app/*_qt.cpp).

#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QMenu>
#include <QPushButton>
#include <QKeyEvent>
#include <QPointer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>

#include "app/bring_up_qt.h"
#include "app/held_keys_window.h"
#include "capture/countdown_window.h"
#include "capture/preview_window.h"
#include "capture/print_output.h"
#include "platform/system/memory.h"
#include "platform/print/printer.h"
#include "platform/print/printer_qt.h"
#include "platform/tray/tray_qt.h"
#include "platform/windows/activation_qt.h"
#include "viewer/image_viewer_window.h"

// The program's icons are compiled into this library; a static library's resources are
// registered only when something refers to them.
static void initZolResources() { Q_INIT_RESOURCE(zol); }

namespace zol {

QString longHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint : hint.mid(bar + 1);
}

TF_ZolScreenShotMain::TF_ZolScreenShotMain(MainServices services, TF_Pre& preview, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)),
      preview_(preview),
      idleRelease_(std::chrono::milliseconds(kIdleReleaseMs)) {
  initZolResources();
  setObjectName(QStringLiteral("F_ZolScreenShotMain"));
  createControls();

  FileWriters writers = coreFileWriters();
  writers.pdf = services_.pdfWriter;
  OutputStage print = services_.printOutput;
  if (!print) {
    print = [this](const Bitmap24& capture, const std::string& name) {
      runPrintOutput(capture, name, settings_.shalf, systemPrinter(), preview_);
    };
  }
  job_ = std::make_unique<CaptureJob>(
      settings_,
      CaptureServices{
          services_.screen, services_.clipboard, preview_, clock_, writers,
          [this](const Bitmap24& capture, const std::string& name, const FileFormat& format) {
            runFileOutput(capture, name, folders_.saveFolder, format, preview_);
          },
          print,
          [this](const std::string& message) {
            if (services_.errorBox) services_.errorBox(message);
          },
          services_.regionPicker,
          [this] { return loadLastRegion(folders_.settingsFolder + kIniFileName); },
          [this](const Rect& selection) {
            // A failed write is silent: the next repeat shows the overlay again.
            saveLastRegion(folders_.settingsFolder + kIniFileName, selection);
          }});
  idleTimer_ = new QTimer(this);
  idleTimer_->setSingleShot(true);
  connect(idleTimer_, &QTimer::timeout, this, [this] { releaseWhenIdle(); });
  trayLoop_ = std::make_unique<TrayAddLoop>(
      services_.tray, kTrayTip,
      TrayAddLoop::Hooks{
          [this](int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); },
          [this] { return nowexiting_; }, [this] { terminate(); }});

  services_.hotkeys.onHotKey = [this](int id) {
    WMHotKey(id, services_.hotkeys.takeActivationToken());
  };
  services_.hotkeys.onAssignedChanged = [this] { showHotkeyNote(); };
  services_.tray.onPress = [this](Point where) { TaskTrayEvent(where); };
  // Where the notification area shows the menu itself, a plain click opens the settings.
  services_.tray.onActivate = [this] { MN_SetClick(); };
  attachTrayMenu(services_.tray, PopupMenu1);
  services_.tray.onAreaRecreated = [this] { MakeTrayIcon(); };
  if (services_.remote) services_.remote->onAction = [this](RemoteAction a) { remoteRequest(a); };
  if (services_.remote)
    services_.remote->onDelayedAction = [this](RemoteAction a, int s) {
      remoteDelayedRequest(a, s);
    };
  createCountdown();
  keysSettleTimer_ = new QTimer(this);
  keysSettleTimer_->setSingleShot(true);
  keysSettleTimer_->setInterval(kKeysSettleMs);
  connect(keysSettleTimer_, &QTimer::timeout, this, [this] {
    if (nowexiting_) return;
    unsetRegister();
    setRegister();
    showHotkeyNote();
  });

  FormCreate();
}

TF_ZolScreenShotMain::~TF_ZolScreenShotMain() {
  FormDestroy();
  services_.hotkeys.onHotKey = nullptr;
  services_.hotkeys.onAssignedChanged = nullptr;
  services_.tray.onPress = nullptr;
  services_.tray.onActivate = nullptr;
  services_.tray.onAreaRecreated = nullptr;
  if (services_.remote) services_.remote->onAction = nullptr;
  if (services_.remote) services_.remote->onDelayedAction = nullptr;
  // The actions go first: a StatusNotifierItem host's menu holds an item per action, which
  // the menu gives back only when the action is removed.
  if (PopupMenu1) PopupMenu1->clear();
  delete PopupMenu1;
}

void TF_ZolScreenShotMain::FormCreate() {
  // Nothing is shown: the window stays hidden until the user opens the settings.
  folders_ = computeFolders(services_.configDir, services_.documentsDir);
  nowexiting_ = false;
  t_init->start();
}

void TF_ZolScreenShotMain::t_initTimer() {
  t_init->stop();
  loadini();
  unsetfunckeys();
  setfunckeys(RG_all->itemIndex(), RG_W->itemIndex(), RG_R->itemIndex());
  // Before the keys are asked for: the desktop gives us keys its own tool no longer holds.
  lendKeysAgain();
  setRegister();
  showHotkeyNote();
  // Requests from other programs are taken from now on, with the settings loaded, as the keys.
  if (services_.remote) services_.remote->start();
  MakeTrayIcon();
}

void TF_ZolScreenShotMain::MakeTrayIcon() { trayLoop_->start(); }

void TF_ZolScreenShotMain::terminate() {
  nowexiting_ = true;
  QCoreApplication::quit();
}

void TF_ZolScreenShotMain::TaskTrayEvent(Point where) {
  PopupMenu1->popup(QPoint(where.x, where.y));
}

void TF_ZolScreenShotMain::WMHotKey(int hotkeyId, const std::string& activationToken) {
  // Dropped while the desktop's question from the settings is open, as while a job runs.
  if (askingPermission_) return;
  // Ignored during a delayed capture's countdown, which says so.
  if (!admitCapture()) return;
  idleRelease_.jobStarted();
  {
    // The open viewer starts no scan inside the job (see TF_ImageViewer::holdScans).
    struct ScanHold {
      QPointer<TF_ImageViewer> viewer;
      explicit ScanHold(TF_ImageViewer* v) : viewer(v) {
        if (viewer) viewer->holdScans(true);
      }
      ~ScanHold() {
        if (viewer) viewer->holdScans(false);
      }
    } hold(qobject_cast<TF_ImageViewer*>(viewer_));
    // The region overlay's first window comes up with the press's token: GNOME gives it the
    // keyboard focus then.
    const ScopedActivationToken press(hotkeyId == kHotkeyRegion ? activationToken : std::string());
    job_->run(hotkeyId);
  }
  openAskedViewer();
  // A first capture may have asked the desktop.
  if (isVisible() && services_.screenPermission) showPermission();
  // The job's blocks are kept for a next capture; they go back once the program idles.
  idleRelease_.jobEnded(IdleRelease::Clock::now());
  releaseWhenIdle();
}

void TF_ZolScreenShotMain::releaseWhenIdle() {
  const auto now = IdleRelease::Clock::now();
  if (idleRelease_.releaseDue(now)) {
    services_.clipboard.compact();
    releaseIdleMemory(captureBufferPool());
    return;
  }
  // Not yet: ask again when due. While a job runs its end asks.
  if (!idleRelease_.pending() || idleRelease_.jobRunning()) return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(idleRelease_.due() - now);
  idleTimer_->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
}

bool TF_ZolScreenShotMain::WMQueryEndSettion() {
  nowexiting_ = true;
  return true;  // the close query with nowexiting set: the session may end
}

void TF_ZolScreenShotMain::endSession() {
  WMQueryEndSettion();
  QCoreApplication::quit();
}

void TF_ZolScreenShotMain::MN_ExitClick() { terminate(); }

void TF_ZolScreenShotMain::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  unsetRegister();
  // The desktop's own bindings back, with nothing of ours left that runs a missing program.
  giveKeysBack();
  if (services_.remote) services_.remote->stop();
  services_.tray.remove();
}

void TF_ZolScreenShotMain::closeEvent(QCloseEvent* event) {
  // While the modal viewer is open this window takes no user input, so a close request from
  // the window manager must not hide it (which would take the viewer with it).
  if (!nowexiting_ && viewer_) {
    event->ignore();
    bringUp(viewer_);
    return;
  }
  // FormCloseQuery: while the program is not ending a close request only hides the window.
  if (!nowexiting_) {
    hide();
    event->ignore();
    return;
  }
  event->accept();
  QCoreApplication::quit();
}

bool TF_ZolScreenShotMain::event(QEvent* e) {
  if (e->type() == QEvent::StatusTip) {
    myhint(static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  return QWidget::event(e);
}

void TF_ZolScreenShotMain::keyPressEvent(QKeyEvent* e) {
  // Esc presses Cancel (keys the focused control does not use arrive here).
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    B_Cancel->click();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TF_ZolScreenShotMain::myhint(const QString& hint) {
  const QString text = longHint(hint);
  if (text.isEmpty())
    StatusBar1->clearMessage();
  else
    StatusBar1->showMessage(text);
}

void TF_ZolScreenShotMain::B_OkClick() {
  const KeyPair allBefore = all_, windowBefore = w_, regionBefore = r_;
  setfunckeys(RG_all->itemIndex(), RG_W->itemIndex(), RG_R->itemIndex());
  saveini();
  // Keys the desktop assigns are offered to it again only when they changed: an offer may
  // bring up the desktop's own dialog (GNOME's, again after a Cancel in it). Keys the program
  // grabs itself are grabbed anew, which also retries one another program held.
  const bool keysChanged = !(all_ == allBefore) || !(w_ == windowBefore) || !(r_ == regionBefore);
  if (keysChanged || services_.hotkeys.kind() != HotkeyKind::DesktopAssigned) {
    unsetRegister();
    setRegister();
  }
  showHotkeyNote();
  hide();
}

void TF_ZolScreenShotMain::B_CancelClick() {
  unsetfunckeys();
  hide();
}

void TF_ZolScreenShotMain::MN_SetClick() {
  // The tray's click (if it was one) lets one window come to the front on Wayland.
  const std::string token = services_.tray.takeActivationToken();
  // The modal viewer is the window in charge: it blocks this one, which would come up only to
  // ignore every click. The viewer comes to the front instead, and this window stays as it is
  // (shown behind the viewer when the viewer was opened from it, else hidden).
  if (viewer_) {
    bringUp(viewer_, token);
    return;
  }
  // The window comes back where the user left it; the window manager would place it afresh.
  // An explicit position (even the one Qt believes the window already has) is what tells the
  // window manager not to place the window afresh when it is mapped again.
  if (hasLastPos_ && !isVisible()) {
    if (QWindow* w = windowHandle()) w->setPosition(lastPos_);
  }
  showPermission();
  bringUp(this, token);
}

void TF_ZolScreenShotMain::hideEvent(QHideEvent* e) {
  if (!e->spontaneous()) {
    lastPos_ = geometry().topLeft();  // the inside, which the window manager keeps exactly
    hasLastPos_ = true;
  }
  QWidget::hideEvent(e);
}

void TF_ZolScreenShotMain::B_SetupPrinterClick() {
  // The printer setup dialog; its choice becomes the printer of print output, in this run and
  // (remembered in the settings file at once) the next ones. A failed write is silent.
  if (const auto printer = runPrinterSetupDialog(this))
    saveChosenPrinter(folders_.settingsFolder + kIniFileName, *printer);
}

void TF_ZolScreenShotMain::B_OpenFolderClick() {
  if (services_.openFolder) services_.openFolder(folders_.saveFolder);
}

void TF_ZolScreenShotMain::MN_OpenClick() { B_OpenFolderClick(); }

}  // namespace zol
