#pragma once
// The settings folder, the save folder and the radio groups of the settings window.

#include <string>

#include "capture/capture_settings.h"

namespace zol {

// The index a radio group with `itemCount` items shows after being assigned `index`:
// below -1 becomes -1 (nothing selected), at or above itemCount becomes the last item.
int radioIndexInRange(int index, int itemCount);

// The settings folder and the save folder, each ending in "/".
struct Folders {
  std::string settingsFolder;  // configDir + "/"
  std::string saveFolder;      // documentsDir + "/Zol ScreenShot Files/"
};
// Computes both folders and creates the last level of the save folder when it is missing
// (the documents folder itself is never created). Failures are silent.
Folders computeFolders(const std::string& configDir, const std::string& documentsDir);

}  // namespace zol
