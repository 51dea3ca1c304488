#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "tests/unit/viewer_fixtures.h"
#include "viewer/folder_scan.h"

namespace zol {
namespace {

using fx::TempDir;
using fx::writeBytes;

struct Made {
  int index;
  ScanEntry entry;
};

// A window stand-in: records what the scan asks of it and can act inside "events".
struct FakeHost : FolderScan::Host {
  std::vector<Made> made;
  int clears = 0;
  int events = 0;
  int busy = 0;
  int maxBusy = 0;
  bool alive = true;
  std::function<bool(const ScanEntry&)> accept = [](const ScanEntry&) { return true; };
  std::function<void(int event)> onEvents;

  void clearPrev() override {
    ++clears;
    made.clear();
  }
  bool makeThumbnail(const ScanEntry& e, int index) override {
    if (!accept(e)) return false;
    made.push_back({index, e});
    return true;
  }
  bool processEvents() override {
    ++events;
    if (onEvents) onEvents(events);
    return alive;
  }
  void setBusyCursor(bool b) override {
    busy += b ? 1 : -1;
    maxBusy = std::max(maxBusy, busy);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& m : made) n.push_back(m.entry.name);
    return n;
  }
};

// Folder with pictures, non-pictures, hidden entries, folders and special files.
void fillMixedFolder(const TempDir& dir) {
  for (const char* n : {"b.jpg", "A.JPEG", "c.gif", "d.png", "e.bmp", "f.ico", "IMG_0001.JPG",
                        "g.pdf", "h.jpe", "i.tif", "noext", ".hidden.jpg", "name with space.Jpg"})
    writeBytes(dir.file(n), "x");
  ::mkdir(dir.file("sub.jpg").c_str(), 0755);
  ::mkdir(dir.file(".git").c_str(), 0755);
  ::mkfifo(dir.file("pipe.jpg").c_str(), 0644);
  ::symlink("e.bmp", dir.file("link.bmp").c_str());
  ::symlink("missing.bmp", dir.file("dead.bmp").c_str());
  ::symlink("sub.jpg", dir.file("dirlink.jpg").c_str());
}

TEST(FolderScan, ListsRegularPictureFilesInListingOrderWithRealNames) {
  TempDir dir;
  fillMixedFolder(dir);
  std::vector<std::string> expected;
  for (const auto& n : fx::listingOrder(dir.path()))
    if (n == "b.jpg" || n == "A.JPEG" || n == "c.gif" || n == "d.png" || n == "e.bmp" ||
        n == "f.ico" || n == "IMG_0001.JPG" || n == "link.bmp" || n == "name with space.Jpg")
      expected.push_back(n);

  for (const std::string& imgPath : {dir.path(), dir.path() + "/"}) {
    SCOPED_TRACE(imgPath);
    FakeHost host;
    FolderScan scan(host);
    scan.ShowPrev(imgPath);
    EXPECT_EQ(host.names(), expected);
    for (std::size_t i = 0; i < host.made.size(); ++i) {
      const auto& m = host.made[i];
      EXPECT_EQ(m.index, static_cast<int>(i));
      EXPECT_EQ(m.entry.path, dir.path() + "/" + m.entry.name);  // no lower-casing, no "//"
    }
    for (const auto& m : host.made) {
      if (m.entry.name == "IMG_0001.JPG") {
        EXPECT_EQ(m.entry.extension, ".jpg");
      }
    }
    EXPECT_EQ(host.clears, 1);
    EXPECT_EQ(scan.state(), FolderScan::kIdle);
    EXPECT_EQ(scan.ImgCounter(), 0);
    EXPECT_EQ(host.busy, 0);
    EXPECT_EQ(host.maxBusy, 1);
    // Events run after every entry that is not hidden, picture or not.
    EXPECT_EQ(host.events, static_cast<int>(fx::listingOrder(dir.path()).size()));
  }
}

TEST(FolderScan, FailedFilesLeaveNoGapAndCounterFollowsPlacedThumbnails) {
  TempDir dir;
  for (int i = 0; i < 8; ++i) writeBytes(dir.file("p" + std::to_string(i) + ".jpg"), "x");
  FakeHost host;
  FolderScan scan(host);
  std::vector<int> counterSeen;
  host.accept = [](const ScanEntry& e) { return e.name != "p3.jpg" && e.name != "p5.jpg"; };
  host.onEvents = [&](int) { counterSeen.push_back(scan.ImgCounter()); };
  scan.ShowPrev(dir.path());
  ASSERT_EQ(host.made.size(), 6u);
  for (std::size_t i = 0; i < host.made.size(); ++i) EXPECT_EQ(host.made[i].index, static_cast<int>(i));
  EXPECT_EQ(counterSeen.back(), 6);
  EXPECT_EQ(scan.ImgCounter(), 0);
}

TEST(FolderScan, ThumbnailErrorsAreSkippedSilently) {
  TempDir dir;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) writeBytes(dir.file(n), "x");
  FakeHost host;
  FolderScan scan(host);
  host.accept = [](const ScanEntry& e) -> bool {
    if (e.name == "b.jpg") throw std::bad_alloc();
    return true;
  };
  scan.ShowPrev(dir.path());
  EXPECT_EQ(host.made.size(), 2u);
  EXPECT_EQ(scan.state(), FolderScan::kIdle);
}

TEST(FolderScan, ShowPrevDuringAScanStopsIt) {
  TempDir dir;
  for (int i = 0; i < 10; ++i) writeBytes(dir.file("p" + std::to_string(i) + ".jpg"), "x");
  FakeHost host;
  FolderScan scan(host);
  std::vector<int> states;
  host.onEvents = [&](int n) {
    if (n == 3) {  // pressed twice during one scan
      for (int press = 0; press < 2; ++press) {
        scan.ShowPrev(dir.path());
        states.push_back(scan.state());
      }
    }
  };
  scan.ShowPrev(dir.path());
  EXPECT_EQ(states, (std::vector<int>{FolderScan::kStopRequested, FolderScan::kStopRequested}));
  // The loop ended at its next test: three entries were handled, nothing started anew.
  EXPECT_EQ(host.made.size(), 3u);
  EXPECT_EQ(host.events, 3);
  EXPECT_EQ(host.clears, 1);
  EXPECT_EQ(scan.state(), FolderScan::kIdle);
  EXPECT_EQ(scan.ImgCounter(), 0);
  EXPECT_EQ(host.busy, 0);
  EXPECT_EQ(host.maxBusy, 2);

  // Once idle, the next press empties the strip and scans from the start.
  host.onEvents = nullptr;
  scan.ShowPrev(dir.path());
  EXPECT_EQ(host.clears, 2);
  EXPECT_EQ(host.made.size(), 10u);
  EXPECT_EQ(host.made.front().index, 0);
}

TEST(FolderScan, MissingFolder) {
  struct Case { const char* what; std::string path; };
  const Case cases[] = {{"empty path", ""}, {"missing", "/nonexistent/zol/viewer"}, {"a file", "/etc/hostname"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    FolderScan scan(host);
    scan.ShowPrev(c.path);
    EXPECT_EQ(host.clears, 1);  // idle: the strip is emptied, nothing else
    EXPECT_EQ(host.maxBusy, 0);
    EXPECT_EQ(host.events, 0);
    EXPECT_EQ(scan.state(), FolderScan::kIdle);
  }
}

TEST(FolderScan, FolderDeletedDuringTheScan) {
  for (bool pressAgain : {false, true}) {
    SCOPED_TRACE(pressAgain);
    TempDir dir;
    const std::string folder = dir.file("shots");
    ::mkdir(folder.c_str(), 0755);
    for (int i = 0; i < 50; ++i) writeBytes(folder + "/p" + std::to_string(i) + ".jpg", "x");
    FakeHost host;
    FolderScan scan(host);
    host.onEvents = [&](int n) {
      if (n != 2) return;
      fx::removeTree(folder);
      if (pressAgain) {
        scan.ShowPrev(folder);  // folder gone while scanning: a stop request
        EXPECT_EQ(scan.state(), FolderScan::kStopRequested);
      }
    };
    scan.ShowPrev(folder);
    EXPECT_EQ(scan.state(), FolderScan::kIdle);
    EXPECT_EQ(host.busy, 0);
    EXPECT_EQ(host.made.size(), 2u);  // entries still listed after the deletion are gone
    EXPECT_EQ(host.clears, 1);
    scan.ShowPrev(folder);  // and now the strip is simply emptied
    EXPECT_EQ(host.clears, 2);
    EXPECT_TRUE(host.made.empty());
  }
}

TEST(FolderScan, CloseDuringTheScanStopsItAndAVanishedWindowIsLeftAlone) {
  TempDir dir;
  for (int i = 0; i < 6; ++i) writeBytes(dir.file("p" + std::to_string(i) + ".jpg"), "x");
  {
    FakeHost host;
    FolderScan scan(host);
    EXPECT_FALSE(scan.stopForClose());  // idle: nothing to stop
    bool asked = false;
    host.onEvents = [&](int n) { if (n == 2) asked = scan.stopForClose(); };
    scan.ShowPrev(dir.path());
    EXPECT_TRUE(asked);
    EXPECT_EQ(host.made.size(), 2u);
    EXPECT_EQ(scan.state(), FolderScan::kIdle);
  }
  {
    FakeHost host;
    auto* scan = new FolderScan(host);
    host.onEvents = [&](int n) {
      if (n == 2) {
        delete scan;  // the window went away inside its events
        host.alive = false;
      }
    };
    scan->ShowPrev(dir.path());
    EXPECT_EQ(host.made.size(), 2u);
    EXPECT_EQ(host.busy, 1);  // left for the window's destructor to restore
    EXPECT_EQ(host.events, 2);
  }
}

TEST(FolderScan, AnErrorFromTheWindowStillEndsTheScanCleanly) {
  TempDir dir;
  for (int i = 0; i < 4; ++i) writeBytes(dir.file("p" + std::to_string(i) + ".jpg"), "x");
  FakeHost host;
  FolderScan scan(host);
  host.onEvents = [](int n) { if (n == 2) throw std::runtime_error("event handler failed"); };
  EXPECT_THROW(scan.ShowPrev(dir.path()), std::runtime_error);
  EXPECT_EQ(scan.state(), FolderScan::kIdle);
  EXPECT_EQ(scan.ImgCounter(), 0);
  EXPECT_EQ(host.busy, 0);
  host.onEvents = nullptr;
  scan.ShowPrev(dir.path());
  EXPECT_EQ(host.made.size(), 4u);
}

TEST(FolderScan, OddNamesArePassedExactly) {
  TempDir dir;
  const std::vector<std::string> names = {
      "a b.jpg", "it's \"quoted\".jpg", "#1 100%.JPG", "line\nbreak.png",
      std::string("bytes\xFF\xFE.bmp"), "\xE5\x86\x99\xE7\x9C\x9F.GIF"};
  for (const auto& n : names) writeBytes(dir.file(n), "x");
  FakeHost host;
  FolderScan scan(host);
  scan.ShowPrev(dir.path());
  auto got = host.names();
  auto want = names;
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  for (const auto& m : host.made) EXPECT_TRUE(fx::readBytes(m.entry.path) == "x") << m.entry.path;
}

}  // namespace
}  // namespace zol
