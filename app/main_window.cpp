#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "capture/preview_window.h"
#include "capture/print_output.h"
#include "platform/system/memory.h"
#include "platform/print/printer.h"
#include "platform/print/printer_qt.h"
#include "platform/tray/tray_qt.h"
#include "viewer/image_viewer_window.h"

// The program's icons are compiled into this library; a static library's resources are
// registered only when something refers to them.
static void initZolResources() { Q_INIT_RESOURCE(zol); }

namespace zol {
namespace {

constexpr int kStartupDelayMs = 2000;
const char* const kTrayTip = "Zol ScreenShot";

QFont settingsFont() {
  QFont f;
  f.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  f.setPixelSize(12);
  return f;
}

QStringList rowTexts(const std::array<HotkeyRow, 6>& table) {
  QStringList items;
  for (const HotkeyRow& row : table) items << QString::fromUtf8(row.text);
  return items;
}

}  // namespace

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
          }});
  idleTimer_ = new QTimer(this);
  idleTimer_->setSingleShot(true);
  connect(idleTimer_, &QTimer::timeout, this, [this] { releaseWhenIdle(); });
  trayLoop_ = std::make_unique<TrayAddLoop>(
      services_.tray, kTrayTip,
      TrayAddLoop::Hooks{
          [this](int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); },
          [this] { return nowexiting_; }, [this] { terminate(); }});

  services_.hotkeys.onHotKey = [this](int id) { WMHotKey(id); };
  services_.hotkeys.onAssignedChanged = [this] { showHotkeyNote(); };
  services_.tray.onPress = [this](Point where) { TaskTrayEvent(where); };
  // Where the notification area shows the menu itself, a plain click opens the settings.
  services_.tray.onActivate = [this] { MN_SetClick(); };
  attachTrayMenu(services_.tray, PopupMenu1);
  services_.tray.onAreaRecreated = [this] { MakeTrayIcon(); };
  if (services_.remote) services_.remote->onAction = [this](RemoteAction a) { remoteRequest(a); };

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
  // The actions go first: a StatusNotifierItem host's menu holds an item per action, which
  // the menu gives back only when the action is removed.
  if (PopupMenu1) PopupMenu1->clear();
  delete PopupMenu1;
}

void TF_ZolScreenShotMain::createControls() {
  setWindowTitle(QStringLiteral("Zol VariduRozu2.5"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/zol48.png")));
  setFixedSize(484, 446);
  setFont(settingsFont());

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::Box);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(8, 8, 457, 349);

  Label1 = new QLabel(QStringLiteral("ファイルの保存先："), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(24, 311, 95, 12);

  L_SaveFilePath = new QLabel(this);
  L_SaveFilePath->setObjectName(QStringLiteral("L_SaveFilePath"));
  L_SaveFilePath->move(40, 331);
  L_SaveFilePath->adjustSize();

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setGeometry(0, 427, 484, 19);

  auto button = [this](const char* name, const QString& caption, QRect r,
                       void (TF_ZolScreenShotMain::*slot)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  auto check = [this](const char* name, const QString& caption, QRect r) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(r);
    return c;
  };
  auto group = [this](const char* name, const QString& caption, const QStringList& items, QRect r) {
    auto* g = new RadioGroup(caption, items, this);
    g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(r);
    return g;
  };

  B_Ok = button("B_Ok", QStringLiteral("OK"), {8, 363, 75, 48}, &TF_ZolScreenShotMain::B_OkClick);
  B_Cancel = button("B_Cancel", QStringLiteral("Cancel"), {89, 363, 75, 48},
                    &TF_ZolScreenShotMain::B_CancelClick);
  RG_all = group("RG_all", QStringLiteral("デスクトップ画面全体印刷キー(&A)"),
                 rowTexts(kDesktopHotkeys), {24, 30, 217, 115});
  RG_W = group("RG_W", QStringLiteral("アクティブウィンドウ印刷キー(&W)"), rowTexts(kWindowHotkeys),
               {247, 31, 210, 115});
  C_reverse = check("C_reverse", QStringLiteral("色を反転(&R)"), {24, 152, 225, 17});
  C_reverse->setStatusTip(QStringLiteral("印刷時の色を反転します"));
  C_clip = check("C_clip", QStringLiteral("クリップボードに入れない(&C)"), {24, 175, 225, 17});
  C_Half = check("C_Half", QStringLiteral("半分のサイズで印刷(&H)"), {24, 198, 225, 17});
  RG_FileKind = group("RG_FileKind", QStringLiteral("ファイルの種類(&K)"),
                      {QStringLiteral(".jpg"), QStringLiteral(".bmp"), QStringLiteral(".pdf")},
                      {247, 221, 210, 76});
  RG_PintFile = group("RG_PintFile", QStringLiteral("印刷かファイル保存か(&K)"),
                      {QStringLiteral("印刷する。"), QStringLiteral("ファイルに保存する。")},
                      {23, 221, 218, 76});
  B_SetupPrinter = button("B_SetupPrinter", QStringLiteral("プリンタ設定"), {384, 363, 81, 48},
                          &TF_ZolScreenShotMain::B_SetupPrinterClick);
  B_OpenFolder = button("B_OpenFolder", QStringLiteral("保存先フォルダを開く"), {125, 303, 149, 26},
                        &TF_ZolScreenShotMain::B_OpenFolderClick);
  B_Preview = button("B_Preview", QStringLiteral("画像ﾋﾞｭｱｰで保存先を見る"), {280, 303, 177, 26},
                     &TF_ZolScreenShotMain::B_PreviewClick);

  // Where the desktop owns the keys (Wayland), what it did with ours; hidden where the
  // program grabs its keys itself.
  L_HotkeyNote = new QLabel(this);
  L_HotkeyNote->setObjectName(QStringLiteral("L_HotkeyNote"));
  L_HotkeyNote->setGeometry(247, 150, 210, 44);
  L_HotkeyNote->setWordWrap(true);
  L_HotkeyNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  L_HotkeyNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
  L_HotkeyNote->hide();
  B_HandOver = button("B_HandOver", QStringLiteral("デスクトップのショートカットにする"),
                      {247, 195, 210, 22}, &TF_ZolScreenShotMain::B_HandOverClick);
  B_HandOver->hide();
  // Where the desktop's screenshot tool holds the keys the desktop assigned to us.
  B_FreeKeys = button("B_FreeKeys", QStringLiteral("キーをデスクトップから外す"),
                      {247, 195, 210, 22}, &TF_ZolScreenShotMain::B_FreeKeysClick);
  B_FreeKeys->hide();

  // Where the desktop asks each program once whether it may take pictures: its answer, and
  // its question on request. Hidden elsewhere.
  L_Permission = new QLabel(this);
  L_Permission->setObjectName(QStringLiteral("L_Permission"));
  L_Permission->setGeometry(172, 363, 206, 26);
  L_Permission->setWordWrap(true);
  L_Permission->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  L_Permission->hide();
  B_Permission = button("B_Permission", QString(), {172, 389, 206, 22},
                        &TF_ZolScreenShotMain::B_PermissionClick);
  B_Permission->hide();

  // Tab order 1..12; inside a radio group its items follow one another.
  std::vector<QWidget*> chain{B_Ok, B_Cancel};
  for (RadioGroup* g : {RG_all, RG_W})
    for (int i = 0; i < g->count(); ++i) chain.push_back(g->item(i));
  chain.insert(chain.end(), {C_reverse, C_clip, C_Half});
  for (RadioGroup* g : {RG_FileKind, RG_PintFile})
    for (int i = 0; i < g->count(); ++i) chain.push_back(g->item(i));
  chain.insert(chain.end(), {B_SetupPrinter, B_OpenFolder, B_Preview});
  for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);

  t_init = new QTimer(this);
  t_init->setObjectName(QStringLiteral("t_init"));
  t_init->setSingleShot(true);
  t_init->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
  t_init->setInterval(kStartupDelayMs);
  connect(t_init, &QTimer::timeout, this, &TF_ZolScreenShotMain::t_initTimer);

  // The tray menu is a window of its own; its hints reach the status bar through hovered().
  PopupMenu1 = new QMenu();
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PopupMenu1->setFont(settingsFont());
  MN_Set =
      PopupMenu1->addAction(QStringLiteral("設定(&S)"), this, &TF_ZolScreenShotMain::MN_SetClick);
  MN_Open = PopupMenu1->addAction(QStringLiteral("保存先ﾌｫﾙﾀﾞを開く(&O)"), this,
                                  &TF_ZolScreenShotMain::MN_OpenClick);
  MN_Open->setStatusTip(QStringLiteral("ファイル保存先フォルダを開く"));
  MN_Preview = PopupMenu1->addAction(QStringLiteral("画像ﾋﾞｭｱｰで保存先を見る(&P)"), this,
                                     &TF_ZolScreenShotMain::MN_PreviewClick);
  MN_Exit =
      PopupMenu1->addAction(QStringLiteral("終了(&X)"), this, &TF_ZolScreenShotMain::MN_ExitClick);
  MN_Set->setObjectName(QStringLiteral("MN_Set"));
  MN_Open->setObjectName(QStringLiteral("MN_Open"));
  MN_Preview->setObjectName(QStringLiteral("MN_Preview"));
  MN_Exit->setObjectName(QStringLiteral("MN_Exit"));
  connect(PopupMenu1, &QMenu::hovered, this,
          [this](QAction* a) { myhint(a ? a->statusTip() : QString()); });
  connect(PopupMenu1, &QMenu::aboutToHide, this, [this] { myhint(QString()); });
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
  setfunckeys(RG_all->itemIndex(), RG_W->itemIndex());
  setRegister();
  showHotkeyNote();
  // Requests from other programs are taken from now on, with the settings loaded, as the keys.
  if (services_.remote) services_.remote->start();
  MakeTrayIcon();
}

void TF_ZolScreenShotMain::loadini() {
  const std::string path = folders_.settingsFolder + kIniFileName;
  loadIni(path, settings_);
  setChosenPrinter(loadChosenPrinter(path));
}

void TF_ZolScreenShotMain::saveini() {
  // A failed write is silent; the settings in memory stay in force.
  saveIni(folders_.settingsFolder + kIniFileName, settings_);
}

void TF_ZolScreenShotMain::setfunckeys(int desktopChoice, int windowChoice) {
  applyHotkeyChoice(kDesktopHotkeys, desktopChoice, all_);
  applyHotkeyChoice(kWindowHotkeys, windowChoice, w_);
  settings_.sall = desktopChoice;
  settings_.sw = windowChoice;
  settings_.sreverse = C_reverse->isChecked();
  settings_.sclip = C_clip->isChecked();
  settings_.shalf = C_Half->isChecked();
  settings_.printfile = RG_PintFile->itemIndex();
  settings_.filekind = RG_FileKind->itemIndex();
}

void TF_ZolScreenShotMain::unsetfunckeys() {
  RG_all->setItemIndex(settings_.sall);
  RG_W->setItemIndex(settings_.sw);
  C_reverse->setChecked(settings_.sreverse);
  C_clip->setChecked(settings_.sclip);
  C_Half->setChecked(settings_.shalf);
  RG_PintFile->setItemIndex(settings_.printfile);
  RG_FileKind->setItemIndex(settings_.filekind);
  L_SaveFilePath->setText(QString::fromStdString(folders_.saveFolder));
  L_SaveFilePath->adjustSize();
}

void TF_ZolScreenShotMain::setRegister() {
  refusedKeys_.clear();
  if (!services_.hotkeys.registerHotKey(kHotkeyDesktop, static_cast<unsigned>(all_.mod),
                                        static_cast<unsigned>(all_.key)))
    refusedKeys_.push_back(kHotkeyDesktop);
  if (!services_.hotkeys.registerHotKey(kHotkeyActiveWindow, static_cast<unsigned>(w_.mod),
                                        static_cast<unsigned>(w_.key)))
    refusedKeys_.push_back(kHotkeyActiveWindow);
}

void TF_ZolScreenShotMain::unsetRegister() {
  services_.hotkeys.unregisterHotKey(kHotkeyDesktop);
  services_.hotkeys.unregisterHotKey(kHotkeyActiveWindow);
}

void TF_ZolScreenShotMain::MakeTrayIcon() { trayLoop_->start(); }

namespace {
// The settings' text of the key of `id` ("Alt + PrintScreen").
QString keyText(const KeyPair& pair) {
  for (const auto* table : {&kDesktopHotkeys, &kWindowHotkeys})
    for (const HotkeyRow& row : *table)
      if (static_cast<std::int32_t>(row.modifiers) == pair.mod &&
          static_cast<std::int32_t>(row.virtualKey) == pair.key)
        return QString::fromUtf8(row.text);
  return QString();
}

// The desktop's bindings on our keys, as it writes them ("Print、<Alt>Print").
QString acceleratorsText(const std::vector<HeldBinding>& held) {
  QStringList accels;
  for (const HeldBinding& h : held) accels << QString::fromStdString(h.accelerator);
  return accels.join(QStringLiteral("、"));
}

std::string freeKeysQuestion(const std::vector<HeldBinding>& held) {
  return QStringLiteral(
             "デスクトップのスクリーンショット機能が %1 を使っています。\n"
             "このキーをデスクトップから外して Zol ScreenShot に使わせますか？")
      .arg(acceleratorsText(held))
      .toStdString();
}
}  // namespace

HandOver TF_ZolScreenShotMain::handOverKeys() const {
  const std::string exe = shellQuoted(
      services_.executablePath.empty() ? std::string("zol-screenshot") : services_.executablePath);
  return {{static_cast<unsigned>(all_.mod), static_cast<unsigned>(all_.key)},
          {static_cast<unsigned>(w_.mod), static_cast<unsigned>(w_.key)},
          exe + " --capture-desktop",
          exe + " --capture-window"};
}

void TF_ZolScreenShotMain::showHotkeyNote() {
  const Hotkeys& keys = services_.hotkeys;
  QString text;
  bool offerHandOver = false, offerFree = false;
  switch (keys.kind()) {
    case HotkeyKind::Grabbed: {
      if (refusedKeys_.empty()) {
        L_HotkeyNote->hide();
        B_HandOver->hide();
        B_FreeKeys->hide();
        return;
      }
      QStringList taken;
      for (int id : refusedKeys_) taken << keyText(id == kHotkeyDesktop ? all_ : w_);
      text = QStringLiteral(
                 "%1 は他のプログラム（デスクトップのスクリーンショット機能など）が使っています。")
                 .arg(taken.join(QStringLiteral("、")));
      offerHandOver = services_.desktopShortcuts != nullptr;
      break;
    }
    case HotkeyKind::Unavailable:
      if (services_.swayDesktop) {
        text = QStringLiteral("sway の設定に次の 2 行を加えてください：\n") +
               QString::fromStdString(swayBindLines(handOverKeys())).trimmed();
      } else {
        text = QStringLiteral("このデスクトップはプログラムにキーを登録させません。");
        if (!services_.desktopShortcuts)
          text += QStringLiteral(
              "デスクトップのキーボード設定で zol-screenshot --capture-desktop と "
              "--capture-window をショートカットにしてください。");
      }
      offerHandOver = services_.desktopShortcuts != nullptr;
      break;
    case HotkeyKind::DesktopAssigned: {
      if (keys.declined()) {
        // The user cancelled the desktop's own dialog, or the desktop refused.
        text = QStringLiteral(
            "デスクトップがショートカットを登録しませんでした（確認でキャンセルされたときなど）。");
        offerHandOver = services_.desktopShortcuts != nullptr;
        break;
      }
      // GNOME's screenshot tool takes its keys before any program's shortcut: a shortcut of
      // ours on them is assigned, and never pressed.
      const std::vector<HeldBinding> held = services_.desktopShortcuts
                                                ? services_.desktopShortcuts->held(handOverKeys())
                                                : std::vector<HeldBinding>{};
      if (!held.empty()) {
        text =
            QStringLiteral(
                "%1 はデスクトップのスクリーンショット機能が先に使うため、押しても取り込みません。")
                .arg(acceleratorsText(held));
        offerFree = true;
        break;
      }
      auto assigned = [&keys](int id) {
        const std::string k = keys.assignedKeys(id);
        return k.empty() ? QStringLiteral("（未割り当て）") : QString::fromStdString(k);
      };
      text = QStringLiteral("デスクトップが割り当てたキー：\n全体：%1\nウィンドウ：%2")
                 .arg(assigned(kHotkeyDesktop), assigned(kHotkeyActiveWindow));
      break;
    }
  }
  L_HotkeyNote->setText(text);
  L_HotkeyNote->show();
  B_HandOver->setVisible(offerHandOver);
  B_FreeKeys->setVisible(offerFree);
}

void TF_ZolScreenShotMain::B_HandOverClick() {
  ShortcutHandOver* desktop = services_.desktopShortcuts;
  if (!desktop) return;
  const HandOver keys = handOverKeys();
  if (!desktop->bind(keys)) {
    if (services_.errorBox)
      services_.errorBox("デスクトップのショートカットを登録できませんでした。");
    return;
  }
  QString note = QStringLiteral("デスクトップのショートカットに登録しました。");
  const std::vector<HeldBinding> held = desktop->held(keys);
  if (!held.empty()) {
    const QString taken = acceleratorsText(held);
    if (services_.confirm && services_.confirm(freeKeysQuestion(held))) {
      if (!desktop->free(keys)) {
        if (services_.errorBox)
          services_.errorBox("デスクトップのショートカットを変更できませんでした。");
        return;
      }
    } else {
      // Declined: those keys still run the desktop's tool.
      note += QStringLiteral("%1 はデスクトップのスクリーンショット機能のままです。").arg(taken);
    }
  }
  L_HotkeyNote->setText(note);
}

void TF_ZolScreenShotMain::B_FreeKeysClick() {
  ShortcutHandOver* desktop = services_.desktopShortcuts;
  if (!desktop) return;
  const HandOver keys = handOverKeys();
  const std::vector<HeldBinding> held = desktop->held(keys);
  if (!held.empty()) {
    if (!services_.confirm || !services_.confirm(freeKeysQuestion(held))) return;
    if (!desktop->free(keys)) {
      if (services_.errorBox)
        services_.errorBox("デスクトップのショートカットを変更できませんでした。");
      return;
    }
  }
  // The desktop took our shortcuts while its own held the keys; asked again, it gives them
  // to us.
  unsetRegister();
  setRegister();
  showHotkeyNote();
}

void TF_ZolScreenShotMain::showPermission() {
  const std::optional<PictureConsent> consent =
      services_.screenPermission ? services_.screenPermission->consent() : std::nullopt;
  if (!consent) {
    L_Permission->hide();
    B_Permission->hide();
    return;
  }
  switch (*consent) {
    case PictureConsent::Allowed:
      L_Permission->setText(QStringLiteral("画面の取り込みはデスクトップに許可されています。"));
      break;
    case PictureConsent::NotAsked:
      L_Permission->setText(QStringLiteral("画面の取り込みはまだ許可されていません。"));
      B_Permission->setText(QStringLiteral("許可を求める"));
      break;
    case PictureConsent::Denied:
      L_Permission->setText(QStringLiteral("画面の取り込みはデスクトップに拒否されています。"));
      B_Permission->setText(QStringLiteral("もう一度許可を求める"));
      break;
  }
  L_Permission->show();
  B_Permission->setVisible(*consent != PictureConsent::Allowed);
  B_Permission->setEnabled(!askingPermission_);
}

void TF_ZolScreenShotMain::B_PermissionClick() {
  ScreenPermission* permission = services_.screenPermission;
  // One question at a time: not while a capture (which may be asking) runs.
  if (!permission || askingPermission_ || job_->nowprinting()) return;
  askingPermission_ = true;
  B_Permission->setEnabled(false);
  try {
    permission->request();
  } catch (const std::exception& e) {
    if (services_.errorBox) services_.errorBox(e.what());
  }
  askingPermission_ = false;
  showPermission();
}

void TF_ZolScreenShotMain::terminate() {
  nowexiting_ = true;
  QCoreApplication::quit();
}

void TF_ZolScreenShotMain::TaskTrayEvent(Point where) {
  PopupMenu1->popup(QPoint(where.x, where.y));
}

void TF_ZolScreenShotMain::WMHotKey(int hotkeyId) {
  // Dropped while the desktop's question from the settings is open, as while a job runs.
  if (askingPermission_) return;
  idleRelease_.jobStarted();
  job_->run(hotkeyId);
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
  if (services_.remote) services_.remote->stop();
  services_.tray.remove();
}

namespace {
// Shows a top-level window and brings it to the front, also out of the minimised state
// (some window managers offer minimising even where the window asks for no such button).
void bringUp(QWidget* w) {
  if (w->isMinimized())
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  w->show();
  w->raise();
  w->activateWindow();
}
}  // namespace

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
  setfunckeys(RG_all->itemIndex(), RG_W->itemIndex());
  saveini();
  unsetRegister();
  setRegister();
  showHotkeyNote();
  hide();
}

void TF_ZolScreenShotMain::B_CancelClick() {
  unsetfunckeys();
  hide();
}

void TF_ZolScreenShotMain::MN_SetClick() {
  // The window comes back where the user left it; the window manager would place it afresh.
  // An explicit position (even the one Qt believes the window already has) is what tells the
  // window manager not to place the window afresh when it is mapped again.
  if (hasLastPos_ && !isVisible()) {
    if (QWindow* w = windowHandle()) w->setPosition(lastPos_);
  }
  showPermission();
  bringUp(this);
  // A modal viewer blocks this window: bring it up too, or a minimised viewer would leave the
  // settings window unusable.
  if (viewer_) bringUp(viewer_);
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

void TF_ZolScreenShotMain::B_PreviewClick() {
  // A fresh viewer on the save folder each time; both entries stay disabled while it is open.
  B_Preview->setEnabled(false);
  MN_Preview->setEnabled(false);
  auto* viewer = new TF_ImageViewer(this);
  viewer->ImgPath = folders_.saveFolder;
  viewer_ = viewer;
  viewer->exec();  // returns once the viewer is closed and its folder scan has ended
  viewer_ = nullptr;
  delete viewer;
  B_Preview->setEnabled(true);
  MN_Preview->setEnabled(true);
}

void TF_ZolScreenShotMain::MN_PreviewClick() { B_PreviewClick(); }

void TF_ZolScreenShotMain::remoteRequest(RemoteAction action) {
  switch (action) {
    case RemoteAction::CaptureDesktop:
      WMHotKey(kHotkeyDesktop);  // dropped, as a press is, while a job runs
      break;
    case RemoteAction::CaptureActiveWindow:
      WMHotKey(kHotkeyActiveWindow);
      break;
    case RemoteAction::ShowSettings:
      MN_SetClick();
      break;
    case RemoteAction::ShowViewer:
      // The menu item is disabled while a viewer is open; the open viewer comes to the front.
      if (viewer_)
        bringUp(viewer_);
      else
        MN_PreviewClick();
      break;
    case RemoteAction::Quit:
      MN_ExitClick();
      break;
  }
}

}  // namespace zol
