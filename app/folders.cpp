/*
 * Joins both paths as strings and creates the save folder unless stat finds a directory there.
 */
#include "app/folders.h"

#include <sys/stat.h>

namespace zol {

Folders computeFolders(const std::string& configDir, const std::string& documentsDir) {
  Folders f;
  f.settingsFolder = configDir + "/";
  const std::string save = documentsDir + "/Zol ScreenShot Files";
  struct stat st {};
  // The process's umask narrows the 0777.
  if (::stat(save.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) ::mkdir(save.c_str(), 0777);
  f.saveFolder = save + "/";
  return f;
}

}  // namespace zol
