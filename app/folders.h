#pragma once
// The settings folder and the save folder.

#include <string>

namespace zol {

// The settings folder and the save folder, each ending in "/".
struct Folders {
  std::string settingsFolder;  // configDir + "/"
  std::string saveFolder;      // documentsDir + "/Zol ScreenShot Files/"
};
// Computes both folders and creates the last level of the save folder when it is missing
// (the documents folder itself is never created). Failures are silent.
Folders computeFolders(const std::string& configDir, const std::string& documentsDir);

}  // namespace zol
