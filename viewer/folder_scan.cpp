#include "viewer/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "viewer/file_access.h"
#include "viewer/viewer_rules.h"

namespace zol {

namespace {

// Pictures decoded ahead of the one the strip waits for: enough to keep every worker busy,
// few enough that the memory held stays flat for any folder.
constexpr std::size_t kDecodeAhead = 16;

bool isRegularFileEntry(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<ScanEntry> listPictureFiles(const std::string& folder) {
  std::vector<ScanEntry> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;  // hidden, "." and ".."
    const std::string name = e->d_name;
    const std::string ext = extensionOf(asciiLower(name));
    if (!isPictureExtension(ext)) continue;
    const std::string path = folder + name;
    // The entry's type saves a look at the file itself; links and unknown types are followed.
    if (e->d_type == DT_DIR || (e->d_type != DT_REG && !isRegularFileEntry(path))) continue;
    out.push_back(ScanEntry{name, ext, path});
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(),
            [](const ScanEntry& a, const ScanEntry& b) { return nameOrderLess(a.name, b.name); });
  return out;
}

FolderScan::FolderScan(Host& host, unsigned threads)
    : host_(host), pool_(std::make_unique<DecodePool>(threads, kDecodeAhead)) {}

FolderScan::~FolderScan() { shutdown(); }

void FolderScan::shutdown() { pool_.reset(); }

bool FolderScan::stopForClose() {
  if (searching_ != kScanning) return false;
  searching_ = kStopRequested;
  return true;
}

void FolderScan::ShowPrev(const std::string& folder) {
  std::string path = folder;
  if (!directoryExists(path)) {
    if (searching_ == kIdle)
      host_.clearPrev();
    else if (searching_ == kScanning)
      searching_ = kStopRequested;
    return;
  }
  host_.setBusyCursor(true);
  if (path.back() != '/') path += '/';
  if (searching_ != kIdle || !pool_) {
    if (searching_ != kIdle) searching_ = kStopRequested;
    host_.setBusyCursor(false);
    return;
  }

  searching_ = kScanning;
  // Whatever ends the loop, even an error thrown by the host, pending decodes are dropped, the
  // state goes back to idle and the cursor to the default; unless the window went away under
  // the loop (its destructor has then stopped the decoding).
  struct Finish {
    FolderScan* self;
    ~Finish() {
      if (!self) return;
      if (self->pool_) self->pool_->cancel();
      self->ImgCounter_ = 0;
      self->searching_ = kIdle;
      self->host_.setBusyCursor(false);
    }
  };
  Finish finish{this};
  host_.clearPrev();

  // The names first, then the pictures in their order.
  auto entries = std::make_shared<const std::vector<ScanEntry>>(listPictureFiles(path));
  if (!host_.processEvents(false)) {
    finish.self = nullptr;  // the window and this object are gone
    return;
  }
  if (searching_ != kScanning || !pool_) return;
  Decoder decode = host_.decoder();
  Host* host = &host_;
  pool_->start(
      entries->size(),
      [entries, decode](std::size_t i) { return decode ? decode((*entries)[i]) : nullptr; },
      [host] { host->wake(); });

  std::size_t k = 0;
  while (searching_ == kScanning && pool_ && k < entries->size()) {
    std::unique_ptr<Decoded> picture;
    const DecodePool::Take took = pool_->takeNext(picture);
    if (took == DecodePool::Take::kDone) break;
    if (took == DecodePool::Take::kNotYet) {
      if (!host_.processEvents(true)) {
        finish.self = nullptr;
        return;
      }
      continue;
    }
    const ScanEntry& entry = (*entries)[k++];
    bool placed = false;
    // A file removed while it was decoded ahead is not shown.
    if (picture && isRegularFileEntry(entry.path)) {
      try {
        placed = host_.placeThumbnail(entry, std::move(picture), ImgCounter_);
      } catch (...) {
        placed = false;  // a file that cannot be shown is skipped silently
      }
    }
    if (placed) ++ImgCounter_;
    if (!host_.processEvents(false)) {
      finish.self = nullptr;
      return;
    }
  }
}

}  // namespace zol
