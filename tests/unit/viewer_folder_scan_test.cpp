#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "tests/unit/decode_gate.h"
#include "tests/unit/viewer_fixtures.h"
#include "viewer/folder_scan.h"
#include "viewer/viewer_rules.h"

namespace zol {
namespace {

using fx::TempDir;
using fx::writeBytes;

struct Made {
  int index;
  ScanEntry entry;
};

struct FakeDecoded : FolderScan::Decoded {
  std::string name;
  std::atomic<int>* freed = nullptr;  // counts the decoded pictures destroyed, wherever that is
  ~FakeDecoded() override {
    if (freed) ++*freed;
  }
};

// A window stand-in: records what the scan asks of it and can act inside "events". Its decoder
// runs on the scan's worker threads.
struct FakeHost : FolderScan::Host {
  std::vector<Made> made;
  int clears = 0;
  int events = 0;  // runs of pending events without waiting
  int waits = 0;   // waits for a decode
  int busy = 0;
  int maxBusy = 0;
  bool alive = true;
  std::function<bool(const ScanEntry&)> accept = [](const ScanEntry&) { return true; };
  std::function<void(int event)> onEvents;
  std::mutex mutex;
  std::condition_variable woken;
  bool wakePending = false;
  std::atomic<bool> destroyed{false};  // set by tests once the scan object is gone
  std::atomic<int> lateWakes{0};
  std::atomic<int> decodes{0};  // decoder calls
  std::atomic<int> freed{0};

  void clearPrev() override {
    ++clears;
    made.clear();
  }
  FolderScan::Decoder decoder() override {
    auto test = accept;
    return [this, test](const ScanEntry& e) -> std::unique_ptr<FolderScan::Decoded> {
      ++decodes;
      if (!test(e)) return nullptr;
      auto d = std::make_unique<FakeDecoded>();
      d->name = e.name;
      d->freed = &freed;
      return d;
    };
  }
  bool placeThumbnail(const ScanEntry& e, std::unique_ptr<FolderScan::Decoded> picture,
                      int index) override {
    auto* d = dynamic_cast<FakeDecoded*>(picture.get());
    EXPECT_TRUE(d && d->name == e.name) << e.name;
    made.push_back({index, e});
    return true;
  }
  bool processEvents(bool wait) override {
    if (wait) {
      ++waits;
      std::unique_lock<std::mutex> lock(mutex);
      // A wake-up that went missing would hang the real window: fail instead.
      EXPECT_TRUE(woken.wait_for(lock, std::chrono::seconds(20), [&] { return wakePending; }));
      wakePending = false;
      return alive;
    }
    ++events;
    if (onEvents) onEvents(events);
    return alive;
  }
  void wake() override {
    if (destroyed) ++lateWakes;
    std::lock_guard<std::mutex> lock(mutex);
    wakePending = true;
    woken.notify_all();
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

TEST(FolderScan, ListsRegularPictureFilesInNameOrderWithRealNames) {
  TempDir dir;
  fillMixedFolder(dir);
  const std::vector<std::string> expected = {"A.JPEG",       "b.jpg",    "c.gif",
                                             "d.png",        "e.bmp",    "f.ico",
                                             "IMG_0001.JPG", "link.bmp", "name with space.Jpg"};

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
    // Events run once the names are listed and after every picture.
    EXPECT_EQ(host.events, 1 + static_cast<int>(expected.size()));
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
  for (std::size_t i = 0; i < host.made.size(); ++i)
    EXPECT_EQ(host.made[i].index, static_cast<int>(i));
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
    if (n == 4) {  // after the listing and three pictures: pressed twice during one scan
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
  EXPECT_EQ(host.events, 4);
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
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"empty path", ""}, {"missing", "/nonexistent/zol/viewer"}, {"a file", "/etc/hostname"}};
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
      if (n != 3) return;  // after two pictures; later ones may have been decoded already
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
    host.onEvents = [&](int n) {
      if (n == 3) asked = scan.stopForClose();
    };
    scan.ShowPrev(dir.path());
    EXPECT_TRUE(asked);
    EXPECT_EQ(host.made.size(), 2u);
    EXPECT_EQ(scan.state(), FolderScan::kIdle);
  }
  {
    FakeHost host;
    auto* scan = new FolderScan(host);
    host.onEvents = [&](int n) {
      if (n == 3) {
        delete scan;  // the window went away inside its events
        host.destroyed = true;
        host.alive = false;
      }
    };
    scan->ShowPrev(dir.path());
    EXPECT_EQ(host.made.size(), 2u);
    EXPECT_EQ(host.busy, 1);  // left for the window's destructor to restore
    EXPECT_EQ(host.events, 3);
    EXPECT_EQ(host.lateWakes, 0);
  }
}

TEST(FolderScan, AnErrorFromTheWindowStillEndsTheScanCleanly) {
  TempDir dir;
  for (int i = 0; i < 4; ++i) writeBytes(dir.file("p" + std::to_string(i) + ".jpg"), "x");
  FakeHost host;
  FolderScan scan(host);
  host.onEvents = [](int n) {
    if (n == 2) throw std::runtime_error("event handler failed");
  };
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
  const std::vector<std::string> names = {"a b.jpg",
                                          "it's \"quoted\".jpg",
                                          "#1 100%.JPG",
                                          "line\nbreak.png",
                                          std::string("bytes\xFF\xFE.bmp"),
                                          "\xE5\x86\x99\xE7\x9C\x9F.GIF"};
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

TEST(FolderScan, NameOrderFoldsAsciiLettersOnlyAndCountsNumbers) {
  struct Case {
    std::string a, b;
    bool less;
  };
  const Case cases[] = {
      {"c.png", "IMG_0002.JPG", true},
      {"IMG_0002.JPG", "z.gif", true},
      {"img_0002.jpg", "IMG_0003.JPG", true},
      {"IMG_0003.JPG", "img_0002.jpg", false},
      {"A.jpg", "b.jpg", true},
      {"B.jpg", "a.jpg", false},
      {"_x.jpg", "B.jpg", true},  // "_" (0x5F) before the letters, whatever their case
      {"[.jpg", "A.jpg", true},   // "[" (0x5B) too, although it follows "A" as a byte
      {"Z.jpg", "[.jpg", false},
      {"20240101-120000.jpg", "20240101-120001.jpg", true},
      {"20241231-235959.jpg", "a.jpg", true},
      {"img", "img_1.jpg", true},              // a prefix first
      {"z.jpg", "\xC3\xA9.jpg", true},         // bytes above 0x7F by their unsigned value
      {"\xC3\x89.jpg", "\xC3\xA9.jpg", true},  // non-ASCII letters are not folded
      {"A.jpg", "a.jpg", true},                // same but for case: by bytes, so the order is total
      {"a.jpg", "A.jpg", false},
      {"a.jpg", "a.jpg", false},
      // Captures of one second in the order taken: the plain name, then -2, -3, ..., -10.
      {"20240101-120000.jpg", "20240101-120000-2.jpg", true},
      {"20240101-120000-2.jpg", "20240101-120000.jpg", false},
      {"20240101-120000-9.bmp", "20240101-120000-10.bmp", true},
      {"20240101-120000-10.bmp", "20240101-120000-9.bmp", false},
      {"20240101-120000-99.jpg", "20240101-120000-100.jpg", true},
      {"20240101-120000-9999.jpg", "20240101-120001.jpg", true},
      {"img9.jpg", "img10.jpg", true},
      {"img010.jpg", "img10.jpg", true},  // equal numbers: by their bytes
      {"img10.jpg", "img010.jpg", false},
      {"img00000000000000000000000001.jpg", "img2.jpg", true},  // longer than any integer
  };
  for (const auto& c : cases) EXPECT_EQ(nameOrderLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(FolderScan, PlacesThumbnailsInNameOrderWhateverTheListingOrder) {
  TempDir dir;
  const std::vector<std::string> sorted = {
      "20240101-090000.jpg", "20240101-120000.JPG", "a.png", "B.bmp", "c.png",
      "IMG_0002.JPG",        "img_0003.jpeg",       "Z.GIF", "z.gif", "\xC3\xA9t\xC3\xA9.jpg"};
  for (std::size_t i = sorted.size(); i-- > 0;)
    writeBytes(dir.file(sorted[(i * 7) % sorted.size()]), "x");
  FakeHost host;
  FolderScan scan(host, 3);
  scan.ShowPrev(dir.path());
  EXPECT_EQ(host.names(), sorted);
  EXPECT_EQ(listPictureFiles(dir.path() + "/").size(), sorted.size());
}

// A decoder that takes a while, on several threads.
TEST(FolderScan, DecodesOnSeveralThreadsAndPlacesStrictlyInOrder) {
  TempDir dir;
  std::vector<std::string> expected;
  for (int i = 0; i < 60; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.jpg", i);
    expected.push_back(name);
    writeBytes(dir.file(name), "x");
  }
  FakeHost host;
  std::mutex m;
  std::set<std::thread::id> threads;
  std::atomic<int> running{0}, mostRunning{0};
  host.accept = [&](const ScanEntry& e) {
    const int now = ++running;
    for (int seen = mostRunning; now > seen && !mostRunning.compare_exchange_weak(seen, now);) {
    }
    {
      std::lock_guard<std::mutex> lock(m);
      threads.insert(std::this_thread::get_id());
    }
    // Later names decode faster, so they finish first.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (e.name[3] - '0') + 100));
    --running;
    return e.name != "p017.jpg";
  };
  FolderScan scan(host, 4);
  EXPECT_EQ(scan.threads(), 4u);
  scan.ShowPrev(dir.path());
  expected.erase(std::find(expected.begin(), expected.end(), "p017.jpg"));
  EXPECT_EQ(host.names(), expected);
  for (std::size_t i = 0; i < host.made.size(); ++i)
    EXPECT_EQ(host.made[i].index, static_cast<int>(i));
  EXPECT_GT(threads.size(), 1u);
  EXPECT_LE(mostRunning.load(), 4);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);  // never on the window's thread
  EXPECT_GT(host.waits, 0);
}

using test::Gate;

TEST(FolderScan, StopRescanAndCloseWithDecodesInFlight) {
  TempDir dir;
  for (int i = 0; i < 30; ++i) writeBytes(dir.file("p" + std::to_string(100 + i) + ".jpg"), "x");
  enum Action { kStop, kClose, kDestroy };
  for (Action action : {kStop, kClose, kDestroy}) {
    SCOPED_TRACE(action);
    Gate gate;
    FakeHost host;
    // The first two pictures decode at once, the others wait at the gate.
    host.accept = [&gate](const ScanEntry& e) {
      if (e.name != "p100.jpg" && e.name != "p101.jpg") gate.pass();
      return true;
    };
    auto* scan = new FolderScan(host, 3);
    std::thread opener;
    host.onEvents = [&](int n) {
      if (n != 3) return;            // the listing and two pictures are done
      EXPECT_TRUE(gate.holding(3));  // every worker holds a decode
      if (action == kStop) {
        scan->ShowPrev(dir.path());
        EXPECT_EQ(scan->state(), FolderScan::kStopRequested);
        gate.release();
      } else if (action == kClose) {
        EXPECT_TRUE(scan->stopForClose());
        gate.release();
      } else {
        // The decodes in flight end while the destructor waits for them.
        opener = std::thread([&gate] {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          gate.release();
        });
        delete scan;
        scan = nullptr;
        host.destroyed = true;
        host.alive = false;
      }
    };
    if (scan) scan->ShowPrev(dir.path());
    if (opener.joinable()) opener.join();
    EXPECT_EQ(host.names(), (std::vector<std::string>{"p100.jpg", "p101.jpg"}));
    EXPECT_EQ(host.lateWakes, 0);
    if (!scan) continue;
    EXPECT_EQ(scan->state(), FolderScan::kIdle);
    EXPECT_EQ(host.busy, 0);
    // A rescan starts from an empty strip and gets every picture, none of the old run's.
    host.onEvents = nullptr;
    scan->ShowPrev(dir.path());
    EXPECT_EQ(host.made.size(), 30u);
    EXPECT_EQ(host.made.front().entry.name, "p100.jpg");
    EXPECT_EQ(host.made.back().entry.name, "p129.jpg");
    delete scan;
  }
}

// A stopped scan drops the decodes it queued ahead: once the decodes that were running when it
// stopped have ended, no further one starts, though most of the folder was still to come.
TEST(FolderScan, AStoppedScanStartsNoFurtherDecode) {
  TempDir dir;
  for (int i = 0; i < 30; ++i) writeBytes(dir.file("p" + std::to_string(100 + i) + ".jpg"), "x");
  enum Stop { kPressedAgain, kClosed };
  for (Stop how : {kPressedAgain, kClosed}) {
    SCOPED_TRACE(how);
    Gate gate;
    FakeHost host;
    host.accept = [&gate](const ScanEntry& e) {
      if (e.name != "p100.jpg" && e.name != "p101.jpg") gate.pass();
      return true;
    };
    auto scan = std::make_unique<FolderScan>(host, 3);
    host.onEvents = [&](int n) {
      if (n != 3) return;            // the listing and two pictures are done
      ASSERT_TRUE(gate.holding(3));  // every worker holds a decode
      if (how == kPressedAgain)
        scan->ShowPrev(dir.path());
      else
        EXPECT_TRUE(scan->stopForClose());
    };
    scan->ShowPrev(dir.path());
    EXPECT_EQ(host.names(), (std::vector<std::string>{"p100.jpg", "p101.jpg"}));
    EXPECT_EQ(host.decodes, 5);
    {
      std::lock_guard<std::mutex> lock(host.mutex);
      host.wakePending = false;
    }
    // The three decodes held at the gate end now. Each of them is either thrown away on its
    // worker (the run was dropped) or handed in, the first with a wake-up, by a worker that
    // then goes straight on to the next item under the same lock: once either is seen, the
    // pool's end below comes after any further start.
    gate.release();
    const auto settled = [&] {
      std::lock_guard<std::mutex> lock(host.mutex);
      return host.freed == 5 || host.wakePending;
    };
    for (int i = 0; i < 20000 && !settled(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(settled());
    scan.reset();  // waits for the workers
    EXPECT_EQ(host.decodes, 5);
    EXPECT_EQ(host.freed, 5);
  }
}

}  // namespace
}  // namespace zol
