// The desktop-keys and permission panel of the settings window: what the desktop did with our
// keys, handing them over to its shortcut settings, and its permission to take pictures.

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/held_keys_window.h"
#include "app/main_window.h"

namespace zol {

namespace {
// The settings' text of the key of `id` ("Alt + PrintScreen").
QString keyText(const KeyPair& pair) {
  for (const auto* table : {&kDesktopHotkeys, &kWindowHotkeys, &kRegionHotkeys})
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

// The question before the desktop's bindings change; `restore`: how to bring them back by
// hand, where the program could not (it was killed).
std::string freeKeysQuestion(const std::vector<HeldBinding>& held,
                             const std::vector<std::string>& restore) {
  QString text = QStringLiteral(
                     "デスクトップのスクリーンショット機能が %1 を使っています。\n"
                     "このキーをデスクトップから外して Zol ScreenShot に使わせますか？")
                     .arg(acceleratorsText(held));
  text += QStringLiteral(
      "\nキーは Zol ScreenShot が終わるときにデスクトップに戻ります。"
      "強制終了などで戻らなかったときは、次のコマンドで戻せます：");
  for (const std::string& line : restore)
    text += QStringLiteral("\n") + QString::fromStdString(line);
  return text.toStdString();
}

// The file of what the program has lent itself of the desktop's settings.
std::string lentKeysFile(const std::string& configDir) { return configDir + "/lent-keys"; }
}  // namespace

HandOver TF_ZolScreenShotMain::handOverKeys() const {
  const std::string exe = shellQuoted(
      services_.executablePath.empty() ? std::string("zol-screenshot") : services_.executablePath);
  return {{static_cast<unsigned>(all_.mod), static_cast<unsigned>(all_.key)},
          {static_cast<unsigned>(w_.mod), static_cast<unsigned>(w_.key)},
          exe + " --capture-desktop",
          exe + " --capture-window"};
}

std::string TF_ZolScreenShotMain::swayRegionLine() const {
  const std::string exe = shellQuoted(
      services_.executablePath.empty() ? std::string("zol-screenshot") : services_.executablePath);
  return "bindsym " + swayKeyName({static_cast<unsigned>(r_.mod), static_cast<unsigned>(r_.key)}) +
         " exec " + exe + " --capture-region\n";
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
      for (int id : refusedKeys_)
        taken << keyText(id == kHotkeyDesktop ? all_ : id == kHotkeyRegion ? r_ : w_);
      text = QStringLiteral(
                 "%1 は他のプログラム（デスクトップのスクリーンショット機能など）が使っています。")
                 .arg(taken.join(QStringLiteral("、")));
      offerHandOver = services_.desktopShortcuts != nullptr;
      break;
    }
    case HotkeyKind::Unavailable:
      if (services_.swayDesktop) {
        text = QStringLiteral("sway の設定に次の 3 行を加えてください：\n") +
               QString::fromStdString(swayBindLines(handOverKeys()) + swayRegionLine()).trimmed();
      } else {
        text = QStringLiteral("このデスクトップはプログラムにキーを登録させません。");
        if (!services_.desktopShortcuts)
          text += QStringLiteral(
              "デスクトップのキーボード設定で zol-screenshot --capture-desktop、"
              "--capture-window と --capture-region をショートカットにしてください。");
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
        // Said at once in a window of its own, the first time: without a tray the settings
        // window is hard to find.
        if (!lentKeys_.heldNoteShown && !keys.assignedKeys(kHotkeyDesktop).empty())
          showHeldKeysWindow(text);
        break;
      }
      auto assigned = [&keys](int id) {
        const std::string k = keys.assignedKeys(id);
        return k.empty() ? QStringLiteral("（未割り当て）") : QString::fromStdString(k);
      };
      text = QStringLiteral("デスクトップが割り当てたキー：\n全体：%1\nウィンドウ：%2\n範囲：%3")
                 .arg(assigned(kHotkeyDesktop), assigned(kHotkeyActiveWindow),
                      assigned(kHotkeyRegion));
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
    if (services_.confirm &&
        services_.confirm(freeKeysQuestion(held, desktop->restoreCommands(held)))) {
      if (!freeDesktopKeys(*desktop, keys)) {
        if (services_.errorBox)
          services_.errorBox("デスクトップのショートカットを変更できませんでした。");
        return;
      }
    } else {
      // Declined: those keys still run the desktop's tool.
      note += QStringLiteral("%1 はデスクトップのスクリーンショット機能のままです。").arg(taken);
    }
  }
  lentKeys_.handedOver = true;
  saveLentKeys();
  L_HotkeyNote->setText(note);
}

void TF_ZolScreenShotMain::B_FreeKeysClick() {
  ShortcutHandOver* desktop = services_.desktopShortcuts;
  if (!desktop) return;
  const HandOver keys = handOverKeys();
  const std::vector<HeldBinding> held = desktop->held(keys);
  if (!held.empty()) {
    if (!services_.confirm ||
        !services_.confirm(freeKeysQuestion(held, desktop->restoreCommands(held))))
      return;
    if (!freeDesktopKeys(*desktop, keys)) {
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
  if (!held.empty()) askKeysAgainLater();
}

void TF_ZolScreenShotMain::askKeysAgainLater() { keysSettleTimer_->start(); }

bool TF_ZolScreenShotMain::freeDesktopKeys(ShortcutHandOver& desktop, const HandOver& keys) {
  const bool freed = desktop.free(keys, &lentKeys_.lent);
  if (freed) lentKeys_.freeAgreed = true;
  saveLentKeys();  // also what changed before a write failed
  return freed;
}

void TF_ZolScreenShotMain::saveLentKeys() {
  const std::string path = lentKeysFile(services_.configDir);
  if (lentKeysText(lentKeys_).empty()) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return;
  }
  writeLentKeys(path, lentKeys_);
}

void TF_ZolScreenShotMain::lendKeysAgain() {
  ShortcutHandOver* desktop = services_.desktopShortcuts;
  if (!desktop) return;
  lentKeys_ = readLentKeys(lentKeysFile(services_.configDir));
  // Left by a run that could not give them back (killed): back first, so that what is
  // remembered as before is the desktop's own.
  if (!lentKeys_.lent.empty() && desktop->giveBack(lentKeys_.lent)) lentKeys_.lent.clear();
  const HandOver keys = handOverKeys();
  if (lentKeys_.handedOver) desktop->bind(keys);
  // The user agreed once: freed again without asking.
  if (lentKeys_.freeAgreed && desktop->free(keys, &lentKeys_.lent) && !lentKeys_.lent.empty())
    askKeysAgainLater();
  saveLentKeys();
}

void TF_ZolScreenShotMain::giveKeysBack() {
  ShortcutHandOver* desktop = services_.desktopShortcuts;
  if (!desktop) return;
  if (!lentKeys_.lent.empty() && desktop->giveBack(lentKeys_.lent)) lentKeys_.lent.clear();
  // After the keys went back: what still runs our commands is ours alone.
  if (lentKeys_.handedOver) desktop->unbind(handOverKeys());
  saveLentKeys();
}

void TF_ZolScreenShotMain::showHeldKeysWindow(const QString& note) {
  lentKeys_.heldNoteShown = true;
  saveLentKeys();
  if (!heldKeysWindow_) {
    heldKeysWindow_ = std::make_unique<HeldKeysWindow>();
    heldKeysWindow_->onFreeKeys = [this] {
      B_FreeKeysClick();
      // Done once the desktop's tool holds none of our keys; after a no it stays.
      if (services_.desktopShortcuts && services_.desktopShortcuts->held(handOverKeys()).empty())
        heldKeysWindow_->hide();
    };
    heldKeysWindow_->onOtherKeys = [this] { MN_SetClick(); };
  }
  heldKeysWindow_->showNote(note);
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

}  // namespace zol
