#include "app/settings.h"

#include <sys/stat.h>

namespace zol {

int radioIndexInRange(int index, int itemCount) {
  if (index < -1) return -1;
  if (index >= itemCount) return itemCount - 1;
  return index;
}

Folders computeFolders(const std::string& configDir, const std::string& documentsDir) {
  Folders f;
  f.settingsFolder = configDir + "/";
  const std::string save = documentsDir + "/Zol ScreenShot Files";
  struct stat st {};
  if (::stat(save.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) ::mkdir(save.c_str(), 0777);
  f.saveFolder = save + "/";
  return f;
}

}  // namespace zol
