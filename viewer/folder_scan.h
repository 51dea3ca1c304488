#pragma once
// The viewer's folder scan: lists the picture files of a folder one entry at a time, lets the
// window run its pending events after every entry, and can be asked to stop from inside those
// events. Only regular files are candidates; hidden entries (names starting with ".") and
// folders, even one named like a picture, are skipped. Names keep the spelling of the file
// system; the ASCII-lower-cased name only decides whether the extension is a picture's.

#include <string>

namespace zol {

struct ScanEntry {
  std::string name;       // as the file system spells it
  std::string extension;  // of the lower-cased name: ".jpg", ".png", ...
  std::string path;       // folder with its trailing "/" + name
};

class FolderScan {
 public:
  enum State { kIdle = 0, kScanning = 1, kStopRequested = 2 };

  // What the scan asks of the window that shows the strip.
  class Host {
   public:
    virtual ~Host() = default;
    // Destroys every thumbnail.
    virtual void clearPrev() = 0;
    // Makes thumbnail number `index` for the entry; false when the file could not be shown
    // (the next picture then takes the same cell).
    virtual bool makeThumbnail(const ScanEntry& entry, int index) = 0;
    // Runs the pending window events. False when the window was destroyed meanwhile: the scan
    // then returns at once without touching anything of it.
    virtual bool processEvents() = 0;
    virtual void setBusyCursor(bool busy) = 0;
  };

  explicit FolderScan(Host& host) : host_(host) {}

  // Scans `folder` into an emptied strip when idle; asks a running scan to stop otherwise.
  void ShowPrev(const std::string& folder);
  // On closing or destruction of the window: a running scan is asked to stop. True when the
  // caller should run pending events once so that the loop reaches its test.
  bool stopForClose();

  int state() const { return searching_; }
  int ImgCounter() const { return ImgCounter_; }

 private:
  Host& host_;
  int searching_ = kIdle;
  int ImgCounter_ = 0;
};

}  // namespace zol
