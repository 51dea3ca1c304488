#include "viewer/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include "viewer/file_access.h"
#include "viewer/viewer_rules.h"

namespace zol {

namespace {

class DirectoryListing {
 public:
  explicit DirectoryListing(const std::string& folder) : dir_(::opendir(folder.c_str())) {}
  ~DirectoryListing() { close(); }
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  // The next entry's name that is not hidden; false at the end or on a read error.
  bool next(std::string& name) {
    while (dir_) {
      const dirent* e = ::readdir(dir_);
      if (!e) return false;
      if (e->d_name[0] == '.') continue;  // hidden, "." and ".."
      name = e->d_name;
      return true;
    }
    return false;
  }
  void close() {
    if (dir_) ::closedir(dir_);
    dir_ = nullptr;
  }

 private:
  DIR* dir_;
};

bool isRegularFileEntry(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool FolderScan::stopForClose() {
  if (searching_ != kScanning) return false;
  searching_ = kStopRequested;
  return true;
}

void FolderScan::ShowPrev(const std::string& folder) {
  std::string path = folder;
  if (!directoryExists(path)) {
    if (searching_ == kIdle) host_.clearPrev();
    else if (searching_ == kScanning) searching_ = kStopRequested;
    return;
  }
  host_.setBusyCursor(true);
  if (path.back() != '/') path += '/';
  if (searching_ != kIdle) {
    searching_ = kStopRequested;
    host_.setBusyCursor(false);
    return;
  }

  searching_ = kScanning;
  // Whatever ends the loop, even an error thrown by the host, the state goes back to idle
  // and the cursor to the default; unless the window went away under the loop.
  struct Finish {
    FolderScan* self;
    DirectoryListing* listing;
    ~Finish() {
      if (!self) return;
      self->ImgCounter_ = 0;
      listing->close();
      self->searching_ = kIdle;
      self->host_.setBusyCursor(false);
    }
  };
  DirectoryListing listing(path);
  Finish finish{this, &listing};
  host_.clearPrev();

  std::string name;
  while (searching_ == kScanning && listing.next(name)) {
    const std::string full = path + name;
    if (isRegularFileEntry(full)) {
      const std::string ext = extensionOf(asciiLower(name));
      if (isPictureExtension(ext)) {
        bool placed = false;
        try {
          placed = host_.makeThumbnail(ScanEntry{name, ext, full}, ImgCounter_);
        } catch (...) {
          placed = false;  // a file that cannot be shown is skipped silently
        }
        if (placed) ++ImgCounter_;
      }
    }
    if (!host_.processEvents()) {
      finish.self = nullptr;  // the window and this object are gone
      return;
    }
  }
}

}  // namespace zol
