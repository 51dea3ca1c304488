#pragma once
// TF_ZolScreenShotMain: the hidden main window. It receives the hotkeys and the tray presses,
// runs the capture job, owns the settings, and is at once the settings window.

#include <QGroupBox>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/hotkey_table.h"
#include "app/folders.h"
#include "app/radio_group_qt.h"
#include "app/tray_add_loop.h"
#include "base/idle_release.h"
#include "capture/capture_job.h"
#include "capture/capture_name.h"
#include "capture/countdown.h"
#include "capture/file_output.h"
#include "platform/clipboard/clipboard.h"
#include "platform/hotkeys/hotkeys.h"
#include "platform/hotkeys/lent_keys.h"
#include "platform/desktop/remote_control.h"
#include "platform/screen/screen.h"
#include "platform/hotkeys/shortcut_handover.h"
#include "platform/tray/tray.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimer;

namespace zol {

class TF_Pre;
class CountdownWindow;
class CornerPanel;

// The tray icon's tip while no countdown runs.
inline constexpr char kTrayTip[] = "Zol ScreenShot";
// How long the desktop is given to apply keys freed for us before they are asked for again.
inline constexpr int kKeysSettleMs = 3000;
class HeldKeysWindow;

struct MainServices {
  Hotkeys& hotkeys;
  Tray& tray;
  Screen& screen;
  Clipboard& clipboard;
  std::string configDir;     // settings folder, without a trailing "/"
  std::string documentsDir;  // documents folder, without a trailing "/"
  std::function<void(const std::string& folder)> openFolder;
  std::function<void(const std::string& message)> errorBox;
  FileWriter pdfWriter;             // filekind 2
  OutputStage printOutput;          // empty: print output on the system printer
  RemoteControl* remote = nullptr;  // requests from other programs; none when null
  // The desktop's shortcut settings, where our keys can be handed over to it (GNOME, Xfce);
  // none when null. `swayDesktop`: the sway lines to copy are shown instead.
  ShortcutHandOver* desktopShortcuts = nullptr;
  bool swayDesktop = false;
  std::string executablePath{};  // the command lines handed over start this program
  // A yes/no question to the user; true for yes.
  std::function<bool(const std::string& question)> confirm{};
  // The desktop's permission to take pictures, where it asks each program once (GNOME);
  // none when null.
  ScreenPermission* screenPermission = nullptr;
  // The region capture's overlay; none when null (the region capture says so in a box).
  RegionPicker* regionPicker = nullptr;
  // The panel a delayed capture's countdown is shown in, where the compositor has a layer for
  // it (sway, KWin); none when null (the countdown is a window of its own).
  CornerPanel* countdownPanel = nullptr;
};

class TF_ZolScreenShotMain : public QWidget {
  Q_OBJECT
 public:
  // FormCreate runs here; the start-up timer starts (2000 ms, once).
  TF_ZolScreenShotMain(MainServices services, TF_Pre& preview, QWidget* parent = nullptr);
  ~TF_ZolScreenShotMain() override;

  // Settings and their controls (settings_copy_qt.cpp).
  void loadini();
  void saveini();
  void setfunckeys(int desktopChoice, int windowChoice, int regionChoice);
  void unsetfunckeys();
  // The hotkeys registered with the system (key_registration_qt.cpp).
  void setRegister();
  void unsetRegister();

  void t_initTimer();
  void MakeTrayIcon();
  // The desktop-keys and permission panel (desktop_keys_panel_qt.cpp).
  // Says in the window what the desktop did with the keys, where it owns them.
  void showHotkeyNote();
  // Binds our keys in the desktop's own shortcut settings, and frees the desktop's own
  // bindings on them when the user agrees.
  void B_HandOverClick();
  // Frees the desktop's own bindings on the keys it assigned to us, when the user agrees,
  // and asks for the keys again.
  void B_FreeKeysClick();
  // Says in the window whether the desktop lets the program take pictures, and offers its
  // question where it has not said yes.
  void showPermission();
  void B_PermissionClick();
  // The desktop's settings lent to us (desktop_keys_panel_qt.cpp): at the start lent again as
  // the user agreed once, at the end given back where they still hold what we wrote.
  void lendKeysAgain();
  void giveKeysBack();
  // The desktop applies freed keys a while after its settings change (GNOME's shell, Xfce's and
  // MATE's key daemons, at the lowest priority of their event loops); asked for before that,
  // our keys are refused, or silently not taken, and stay dead. They are asked for again once
  // the desktop has had the time.
  void askKeysAgainLater();
  // The first start's window on the keys the desktop's own tool holds, once shown; else null.
  HeldKeysWindow* heldKeysWindow() const { return heldKeysWindow_.get(); }
  // Asks for the keys again once the desktop has applied keys it freed for us.
  QTimer* keysSettleTimer() const { return keysSettleTimer_; }

  void TaskTrayEvent(Point where);
  // `activationToken`: the desktop's token of the key press, where it gave one.
  void WMHotKey(int hotkeyId, const std::string& activationToken = {});
  void releaseWhenIdle();
  // A request from another program, as the hotkey or the tray menu item would do it
  // (remote_requests_qt.cpp).
  void remoteRequest(RemoteAction action);
  // A capture request after `seconds` from another program (remote_requests_qt.cpp).
  void remoteDelayedRequest(RemoteAction action, int seconds);
  // Delayed captures (delayed_capture_qt.cpp). Runs capture `hotkeyId` after a countdown of
  // `seconds` shown on the screen and in the tray icon's tip; at once for 0. Ignored (and
  // said in the countdown window) while a countdown runs.
  void captureAfter(int hotkeyId, int seconds);
  // Ends the countdown without a capture (the countdown window's キャンセル).
  void cancelCountdown();
  // A second of the countdown has passed (its timer's, once a second).
  void tickCountdown();
  bool countdownRunning() const { return countdown_.running(); }
  CountdownWindow* countdownWindow() const { return countdownWindow_.get(); }
  // A capture chosen in the tray menu: run once the menu is gone from the screen and the
  // window active before the menu opened is active again (delayed_capture_qt.cpp).
  void menuCapture(int hotkeyId, int seconds);
  // The session is ending: agree, and end through the normal exit steps.
  bool WMQueryEndSettion();
  void endSession();
  // Releases the hotkeys and removes the tray icon; runs once.
  void FormDestroy();
  void myhint(const QString& hint);

  void B_OkClick();
  void B_CancelClick();
  void B_SetupPrinterClick();
  void B_OpenFolderClick();
  // Opens the image viewer on the save folder (the button's name is the form's;
  // viewer_opening_qt.cpp, with MN_PreviewClick).
  void B_PreviewClick();
  void MN_SetClick();
  void MN_OpenClick();
  void MN_PreviewClick();
  void MN_ExitClick();

  const CaptureSettings& settings() const { return settings_; }
  const Folders& folders() const { return folders_; }
  KeyPair allKeys() const { return all_; }
  KeyPair windowKeys() const { return w_; }
  KeyPair regionKeys() const { return r_; }
  bool nowexiting() const { return nowexiting_; }
  // True while any capture job runs, whatever its output (the form's name).
  bool nowprinting() const { return job_->nowprinting(); }

  // Controls, named as the form names them (made in settings_form_qt.cpp).
  QFrame* Bevel1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* L_SaveFilePath = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QPushButton* B_Ok = nullptr;
  QPushButton* B_Cancel = nullptr;
  RadioGroup* RG_all = nullptr;
  RadioGroup* RG_W = nullptr;
  QFrame* Bevel2 = nullptr;  // the frame of the region key's group
  RadioGroup* RG_R = nullptr;
  QCheckBox* C_reverse = nullptr;
  QCheckBox* C_clip = nullptr;
  QCheckBox* C_Half = nullptr;
  RadioGroup* RG_FileKind = nullptr;
  RadioGroup* RG_PintFile = nullptr;
  QPushButton* B_SetupPrinter = nullptr;
  QPushButton* B_OpenFolder = nullptr;
  QPushButton* B_Preview = nullptr;
  QLabel* L_HotkeyNote = nullptr;
  QPushButton* B_HandOver = nullptr;
  QPushButton* B_FreeKeys = nullptr;
  QLabel* L_Permission = nullptr;
  QPushButton* B_Permission = nullptr;
  QTimer* t_init = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* MN_Set = nullptr;
  QAction* MN_Open = nullptr;
  QAction* MN_Preview = nullptr;
  QAction* MN_Exit = nullptr;
  // The capture entries above them (settings_form_qt.cpp, addCaptureEntries).
  QAction* MN_CaptureDesktop = nullptr;
  QAction* MN_CaptureWindow = nullptr;
  QAction* MN_CaptureRegion = nullptr;
  QAction* MN_CaptureLastRegion = nullptr;  // 前回の範囲で取り込む
  QMenu* MN_Delayed = nullptr;              // 「n 秒後に取り込む」

 protected:
  void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The modal viewer on the save folder; `token`: the tray click's, for Wayland.
  void openViewer(const std::string& token);
  // Opens the viewer asked for during the capture job that has just ended.
  void openAskedViewer();
  void FormCreate();
  void createControls();
  void addCaptureEntries();
  // The countdown's window and timer (delayed_capture_qt.cpp).
  void createCountdown();
  // False, with the countdown window saying so, while a countdown runs.
  bool admitCapture();
  void showCountdown();
  void terminate();
  HandOver handOverKeys() const;
  // The sway line of the region key, after the two of swayBindLines.
  std::string swayRegionLine() const;
  // Frees the desktop's bindings on our keys, remembering what changed and the agreement.
  bool freeDesktopKeys(ShortcutHandOver& desktop, const HandOver& keys);
  void saveLentKeys();
  void showHeldKeysWindow(const QString& note);

  std::vector<int> refusedKeys_;  // hotkeys whose grab the system refused
  MainServices services_;
  TF_Pre& preview_;
  CaptureSettings settings_;
  KeyPair all_;  // allmod, allkey
  KeyPair w_;    // wmod, wkey
  KeyPair r_;    // the region key's modifiers and key (hotkey 103), from sr
  Folders folders_;
  bool nowexiting_ = false;
  bool destroyed_ = false;
  bool askingPermission_ = false;  // the desktop's question from the settings is open
  Clock clock_;
  std::unique_ptr<CaptureJob> job_;
  IdleRelease idleRelease_;
  QTimer* idleTimer_ = nullptr;  // fires when idleRelease_ is due
  std::unique_ptr<TrayAddLoop> trayLoop_;
  QWidget* viewer_ = nullptr;  // the open image viewer, if any
  // The viewer was asked for while a capture job ran; it opens once the job has ended, with
  // the activation token of the request.
  bool viewerAsked_ = false;
  std::string viewerAskedToken_;
  QPoint lastPos_;  // where the user left the window (its inside)
  bool hasLastPos_ = false;
  Countdown countdown_;
  std::unique_ptr<CountdownWindow> countdownWindow_;
  QTimer* countdownTimer_ = nullptr;
  unsigned long menuActiveWindow_ = 0;  // the active window when the tray menu opened (X11)
  QTimer* menuWaitTimer_ = nullptr;     // waits for the menu to go before its capture
  LentKeys lentKeys_;  // what of the desktop's settings is ours now (read at the start)
  QTimer* keysSettleTimer_ = nullptr;  // asks for the keys again after the desktop freed them
  std::unique_ptr<HeldKeysWindow> heldKeysWindow_;
};

// The part of a hint after the first "|", or the whole hint when it has none.
QString longHint(const QString& hint);

}  // namespace zol
