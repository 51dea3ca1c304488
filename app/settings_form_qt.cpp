// The settings window's form: its controls, their places, captions and tab order, the start-up
// timer and the tray menu.

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include <vector>

#include "app/main_window.h"

namespace zol {
namespace {

// Interval of the single-shot t_init, in milliseconds.
constexpr int kStartupDelayMs = 2000;

// The size is in pixels, not points, because the controls are placed at fixed pixel positions and
// their captions have to fit those rectangles. Qt tries the families in the order given.
QFont settingsFont() {
  QFont f;
  f.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  f.setPixelSize(12);
  return f;
}

// Keeps the table's order, so a row's position in the table is also its item index in the radio
// group. That index is what setfunckeys passes on to applyHotkeyChoice and what unsetfunckeys
// selects again.
QStringList rowTexts(const std::array<HotkeyRow, 6>& table) {
  QStringList items;
  for (const HotkeyRow& row : table) items << QString::fromUtf8(row.text);
  return items;
}

}  // namespace

// Builds the whole form once, with fixed geometry and no layouts, so a longer caption or a moved
// control means adjusting the rectangles by hand. The controls get their default state here;
// unsetfunckeys later fills them from the settings. Everything created with this as parent is
// deleted with the window.
void TF_ZolScreenShotMain::createControls() {
  setWindowTitle(QStringLiteral("Zol VariduRozu2.5"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/zol48.png")));
  // The region key's group was added to the right of the first frame; the rest keeps its place.
  setFixedSize(756, 446);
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
  // The label is still empty here. unsetfunckeys sets the folder and calls adjustSize again, since
  // without a layout the label would not grow with its text.
  L_SaveFilePath->adjustSize();

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // Placed by hand along the lower edge: 427 + 19 = 446, the window's height. A change to
  // setFixedSize has to be carried over here.
  StatusBar1->setGeometry(0, 427, 756, 19);

  // The helpers below give each control its object name and rectangle; this one also connects the
  // click to a member function.
  auto button = [this](const char* name, const QString& caption, QRect r,
                       void (TF_ZolScreenShotMain::*slot)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    // In a dialog Qt makes push buttons auto-default, so Enter could press whichever has the
    // focus. This turns that off.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  // No signal is connected: a tick stays in the control until setfunckeys reads it, and
  // unsetfunckeys can put the old state back.
  auto check = [this](const char* name, const QString& caption, QRect r) {
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(r);
    return c;
  };
  // The items get their places in RadioGroup::resizeEvent, which works from the size set here.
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
  Bevel2 = new QFrame(this);
  Bevel2->setObjectName(QStringLiteral("Bevel2"));
  Bevel2->setFrameShape(QFrame::Box);
  Bevel2->setFrameShadow(QFrame::Sunken);
  Bevel2->setGeometry(471, 8, 266, 349);
  RG_R = group("RG_R", QStringLiteral("範囲指定印刷キー(&G)"), rowTexts(kRegionHotkeys),
               {487, 31, 234, 115});
  C_reverse = check("C_reverse", QStringLiteral("色を反転(&R)"), {24, 152, 225, 17});
  C_reverse->setStatusTip(QStringLiteral("印刷時の色を反転します"));
  C_clip = check("C_clip", QStringLiteral("クリップボードに入れない(&C)"), {24, 175, 225, 17});
  C_Half = check("C_Half", QStringLiteral("半分のサイズで印刷(&H)"), {24, 198, 225, 17});
  // The item order is the meaning of settings_.filekind: 0 is .jpg, 1 is .bmp, 2 is .pdf.
  // Reordering the list would give an already stored number another file type.
  RG_FileKind = group("RG_FileKind", QStringLiteral("ファイルの種類(&K)"),
                      {QStringLiteral(".jpg"), QStringLiteral(".bmp"), QStringLiteral(".pdf")},
                      {247, 221, 210, 76});
  // Here too the position is the stored value, in settings_.printfile: 0 prints, 1 saves to a
  // file.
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
  // Lets the user select the note's text with the mouse and copy it.
  L_HotkeyNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
  L_HotkeyNote->hide();
  // Shares its rectangle with B_FreeKeys, directly under the note (150 + 44 = 194), so only one of
  // the two can be visible at a time. Both start hidden.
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
  // Starts without a caption, so it needs one before it is shown. Label and button together fill
  // the gap between B_Cancel, which ends at 164, and B_SetupPrinter, which starts at 384; their
  // heights, 26 + 22, add up to the 48 of those buttons.
  B_Permission = button("B_Permission", QString(), {172, 389, 206, 22},
                        &TF_ZolScreenShotMain::B_PermissionClick);
  B_Permission->hide();

  // Tab order 1..13; inside a radio group its items follow one another.
  std::vector<QWidget*> chain{B_Ok, B_Cancel};
  // The single radio buttons go into the chain, not the group boxes.
  for (RadioGroup* g : {RG_all, RG_W, RG_R})
    for (int i = 0; i < g->count(); ++i) chain.push_back(g->item(i));
  chain.insert(chain.end(), {C_reverse, C_clip, C_Half});
  // The file kind comes before the print-or-save choice, although it stands to the right of it.
  for (RadioGroup* g : {RG_FileKind, RG_PintFile})
    for (int i = 0; i < g->count(); ++i) chain.push_back(g->item(i));
  chain.insert(chain.end(), {B_SetupPrinter, B_OpenFolder, B_Preview});
  // setTabOrder only puts the second widget after the first, so the pairs have to be set from
  // front to back: first to second, second to third and so on.
  for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);

  // Only prepared here; creating and connecting the timer does not start it.
  t_init = new QTimer(this);
  t_init->setObjectName(QStringLiteral("t_init"));
  t_init->setSingleShot(true);
  t_init->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
  t_init->setInterval(kStartupDelayMs);
  connect(t_init, &QTimer::timeout, this, &TF_ZolScreenShotMain::t_initTimer);

  // The tray menu is a window of its own; its hints reach the status bar through hovered().
  PopupMenu1 = new QMenu();
  // Having no parent, the menu is neither deleted with the window by Qt nor given the window's
  // font, which is why the font is set again below.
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
  // An action without a status tip passes an empty string, which clears the hint of the entry
  // hovered before it.
  connect(PopupMenu1, &QMenu::hovered, this,
          [this](QAction* a) { myhint(a ? a->statusTip() : QString()); });
  // Closing the menu sends no further hovered(), so the last hint has to be cleared here.
  connect(PopupMenu1, &QMenu::aboutToHide, this, [this] { myhint(QString()); });
  // Has to follow the creation of MN_Set, because the capture entries are inserted in front of
  // that action.
  addCaptureEntries();
}

// The captures at the top of the tray menu, above its first entries: each kind at once, then
// the three kinds that select afresh after 3, 5 or 10 seconds, then a separator.
void TF_ZolScreenShotMain::addCaptureEntries() {
  // One row per capture kind. The member pointer in action tells the loop which field of the
  // window receives the created QAction.
  struct Entry {
    int hotkeyId;
    const char* text;
    const char* name;
    const char* delayedText;  // with "%1" for the seconds; none: not in the delayed submenu
    QAction* TF_ZolScreenShotMain::*action;
  };
  const Entry entries[] = {
      {kHotkeyDesktop, "デスクトップ画面全体を取り込む", "MN_CaptureDesktop",
       "%1 秒後にデスクトップ画面全体を取り込む", &TF_ZolScreenShotMain::MN_CaptureDesktop},
      {kHotkeyActiveWindow, "アクティブウィンドウを取り込む", "MN_CaptureWindow",
       "%1 秒後にアクティブウィンドウを取り込む", &TF_ZolScreenShotMain::MN_CaptureWindow},
      {kHotkeyRegion, "範囲を指定して取り込む", "MN_CaptureRegion",
       "%1 秒後に範囲を指定して取り込む", &TF_ZolScreenShotMain::MN_CaptureRegion},
      {kHotkeyLastRegion, "前回の範囲で取り込む", "MN_CaptureLastRegion", nullptr,
       &TF_ZolScreenShotMain::MN_CaptureLastRegion},
  };
  // Each insertion lands directly before MN_Set and so after the one inserted before it, which
  // keeps the entries in array order.
  QAction* const first = MN_Set;
  for (const Entry& e : entries) {
    // insertAction does not take ownership, so the menu is made the parent and deletes the action
    // with itself.
    auto* a = new QAction(QString::fromUtf8(e.text), PopupMenu1);
    a->setObjectName(QString::fromLatin1(e.name));
    // Copied by value into the lambda: entries and e are gone by the time the user clicks.
    const int id = e.hotkeyId;
    connect(a, &QAction::triggered, this, [this, id] { menuCapture(id, 0); });
    PopupMenu1->insertAction(first, a);
    this->*e.action = a;
  }
  MN_Delayed = new QMenu(QStringLiteral("n 秒後に取り込む"), PopupMenu1);
  MN_Delayed->setObjectName(QStringLiteral("MN_Delayed"));
  MN_Delayed->setFont(settingsFont());
  for (const Entry& e : entries) {
    if (!e.delayedText) continue;
    // Separates the kinds from one another. The desktop row is first in the array and gets no
    // separator, so the submenu does not begin with one.
    if (e.hotkeyId != kHotkeyDesktop) MN_Delayed->addSeparator();
    for (const int seconds : {3, 5, 10}) {
      QAction* a = MN_Delayed->addAction(QString::fromUtf8(e.delayedText).arg(seconds));
      // Gives names such as MN_CaptureDesktop_3 or MN_CaptureRegion_10, unique for each kind and
      // delay.
      a->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(e.name)).arg(seconds));
      const int id = e.hotkeyId;
      connect(a, &QAction::triggered, this, [this, id, seconds] { menuCapture(id, seconds); });
    }
  }
  // Still inserted before MN_Set, so the menu reads: four immediate captures, this submenu, a
  // separator, then MN_Set and the rest.
  PopupMenu1->insertMenu(first, MN_Delayed);
  PopupMenu1->insertSeparator(first);
}

}  // namespace zol
