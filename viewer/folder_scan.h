#pragma once
// The viewer's folder scan. It lists the folder first (names only), sorts the picture files by
// name (nameOrderLess), then has them decoded on a small pool of worker threads while the
// window's own thread places the finished thumbnails strictly in that order, one by one,
// running the window's pending events after each, so it can be asked to stop from inside those
// events. Only regular files are candidates; hidden entries (names starting with ".") and
// folders, even one named like a picture, are skipped. Names keep the spelling of the file
// system; the ASCII-lower-cased name only decides whether the extension is a picture's.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/decode_pool.h"

namespace zol {

struct ScanEntry {
  std::string name;       // as the file system spells it
  std::string extension;  // of the lower-cased name: ".jpg", ".png", ...
  std::string path;       // folder with its trailing "/" + name
};

// The picture files of `folder` (given with its trailing "/"), in name order. Empty when the
// folder cannot be read.
std::vector<ScanEntry> listPictureFiles(const std::string& folder);

class FolderScan {
 public:
  enum State { kIdle = 0, kScanning = 1, kStopRequested = 2 };

  // A decoded thumbnail, of the window's own type.
  using Decoded = DecodePool::Result;
  // Decodes one entry on a worker thread; null when the file cannot be shown. It must not
  // touch the window.
  using Decoder = std::function<std::unique_ptr<Decoded>(const ScanEntry&)>;

  // What the scan asks of the window that shows the strip.
  class Host {
   public:
    virtual ~Host() = default;
    // Destroys every thumbnail.
    virtual void clearPrev() = 0;
    // The decoder of one scan; it is called on worker threads.
    virtual Decoder decoder() = 0;
    // Makes thumbnail number `index` from a decoded picture; false when it could not be shown
    // after all (the next picture then takes the same cell).
    virtual bool placeThumbnail(const ScanEntry& entry, std::unique_ptr<Decoded> picture,
                                int index) = 0;
    // Runs the pending window events; with `wait`, first waits for at least one (wake() sends
    // one). False when the window was destroyed meanwhile: the scan then returns at once
    // without touching anything of it.
    virtual bool processEvents(bool wait) = 0;
    // Called on a worker thread: makes a waiting processEvents(true) return.
    virtual void wake() = 0;
    virtual void setBusyCursor(bool busy) = 0;
  };

  explicit FolderScan(Host& host, unsigned threads = DecodePool::defaultThreads());
  // Waits for the decodes in flight; none of them reaches the host afterwards.
  ~FolderScan();

  // Scans `folder` into an emptied strip when idle; asks a running scan to stop otherwise.
  void ShowPrev(const std::string& folder);
  // On closing or destruction of the window: a running scan is asked to stop. True when the
  // caller should run pending events once so that the loop reaches its test.
  bool stopForClose();
  // Drops pending decodes and waits for the running ones: the window calls this first thing in
  // its destructor, so that no decode outlives it.
  void shutdown();

  int state() const { return searching_; }
  int ImgCounter() const { return ImgCounter_; }
  unsigned threads() const { return pool_ ? pool_->threads() : 0; }

 private:
  Host& host_;
  int searching_ = kIdle;
  int ImgCounter_ = 0;
  std::unique_ptr<DecodePool> pool_;
};

}  // namespace zol
