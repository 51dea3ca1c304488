// The settings between the form and the INI file: read and written, and copied between the
// controls and the settings in force.

#include <QCheckBox>
#include <QLabel>

#include "app/main_window.h"
#include "platform/print/printer.h"
#include "platform/print/printer_qt.h"

namespace zol {

void TF_ZolScreenShotMain::loadini() {
  const std::string path = folders_.settingsFolder + kIniFileName;
  loadIni(path, settings_);
  setChosenPrinter(loadChosenPrinter(path));
}

void TF_ZolScreenShotMain::saveini() {
  // A failed write is silent; the settings in memory stay in force.
  saveIni(folders_.settingsFolder + kIniFileName, settings_);
}

void TF_ZolScreenShotMain::setfunckeys(int desktopChoice, int windowChoice, int regionChoice) {
  applyHotkeyChoice(kDesktopHotkeys, desktopChoice, all_);
  applyHotkeyChoice(kWindowHotkeys, windowChoice, w_);
  applyHotkeyChoice(kRegionHotkeys, regionChoice, r_);
  settings_.sall = desktopChoice;
  settings_.sw = windowChoice;
  settings_.sr = regionChoice;
  settings_.sreverse = C_reverse->isChecked();
  settings_.sclip = C_clip->isChecked();
  settings_.shalf = C_Half->isChecked();
  settings_.printfile = RG_PintFile->itemIndex();
  settings_.filekind = RG_FileKind->itemIndex();
}

void TF_ZolScreenShotMain::unsetfunckeys() {
  RG_all->setItemIndex(settings_.sall);
  RG_W->setItemIndex(settings_.sw);
  RG_R->setItemIndex(settings_.sr);
  C_reverse->setChecked(settings_.sreverse);
  C_clip->setChecked(settings_.sclip);
  C_Half->setChecked(settings_.shalf);
  RG_PintFile->setItemIndex(settings_.printfile);
  RG_FileKind->setItemIndex(settings_.filekind);
  L_SaveFilePath->setText(QString::fromStdString(folders_.saveFolder));
  L_SaveFilePath->adjustSize();
}

}  // namespace zol
