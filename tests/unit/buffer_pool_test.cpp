#include "base/buffer_pool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/bitmap24.h"
#include "base/idle_release.h"
#include "capture/capture_job.h"
#include "capture_fakes.h"

namespace zol {
namespace {

using namespace testing_fakes;
constexpr std::size_t kMB = std::size_t{1} << 20;

TEST(BufferPool, KeepsLargeBlocksAndHandsOutTheSmallestThatFits) {
  BufferPool pool;
  std::uint8_t *small, *large;
  {
    PooledBlock a = pool.take(2 * kMB), b = pool.take(10 * kMB);
    small = a.data();
    large = b.data();
    std::memset(a.data(), 1, 2 * kMB);
    std::memset(b.data(), 2, 10 * kMB);
  }
  EXPECT_EQ(pool.keptBlocks(), 2u);
  struct Case {
    std::size_t bytes;
    std::uint8_t* expected;  // nullptr: a new block
  };
  const Case cases[] = {{kMB, small},
                        {2 * kMB, small},
                        {2 * kMB + 1, large},
                        {10 * kMB, large},
                        {10 * kMB + 1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    PooledBlock block = pool.take(c.bytes);
    EXPECT_GE(block.capacity(), c.bytes);
    if (c.expected) {
      EXPECT_EQ(block.data(), c.expected);
    } else {
      EXPECT_NE(block.data(), small);
      EXPECT_NE(block.data(), large);
    }
  }
  // Blocks below the page-block size come and go; none is kept, none handed out again.
  {
    PooledBlock tiny = pool.take(100);
    ASSERT_TRUE(tiny);
  }
  const std::size_t keptBefore = pool.keptBlocks();
  EXPECT_NE(pool.take(100).data(), small);
  EXPECT_EQ(pool.keptBlocks(), keptBefore);
}

TEST(BufferPool, ReleasesAllOrOnlyBlocksGivenBackBeforeACutoff) {
  BufferPool pool;
  { PooledBlock a = pool.take(2 * kMB); }
  const auto cutoff = BufferPool::Clock::now();
  while (BufferPool::Clock::now() == cutoff) {
  }
  { PooledBlock b = pool.take(4 * kMB), c = pool.take(3 * kMB); }  // too large for the kept one
  EXPECT_EQ(pool.keptBlocks(), 3u);
  const std::size_t first = pool.releaseGivenBackBefore(cutoff);
  EXPECT_GE(first, 2 * kMB);
  EXPECT_LT(first, 3 * kMB);
  EXPECT_EQ(pool.keptBlocks(), 2u);
  EXPECT_GE(pool.releaseGivenBackBefore(BufferPool::Clock::now() + std::chrono::seconds(1)),
            7 * kMB);
  EXPECT_EQ(pool.keptBlocks(), 0u);
  { PooledBlock d = pool.take(2 * kMB); }
  EXPECT_GE(pool.releaseAll(), 2 * kMB);
  EXPECT_EQ(pool.keptBytes(), 0u);
}

TEST(BufferPool, KeepsAtMostAFewBlocksTheLargestFirst) {
  BufferPool pool;
  {
    PooledBlock blocks[BufferPool::kMaxKept + 2];
    for (std::size_t i = 0; i < std::size(blocks); ++i) blocks[i] = pool.take((i + 1) * kMB);
  }
  EXPECT_EQ(pool.keptBlocks(), BufferPool::kMaxKept);
  // The two smallest (1 and 2 MB) went to the system.
  EXPECT_GE(pool.keptBytes(), (3 + 4 + 5 + 6) * kMB);
}

TEST(BufferPool, BlocksOutlivingThePoolGoToTheSystem) {
  PooledBlock survivor;
  {
    BufferPool pool;
    survivor = pool.take(3 * kMB);
    std::memset(survivor.data(), 5, 3 * kMB);
  }
  EXPECT_EQ(survivor.data()[3 * kMB - 1], 5);
  survivor.reset();  // no pool to go back to: unmapped (a sanitized run sees any misuse)
  EXPECT_FALSE(survivor);
}

// Pages of the block present (mincore), or -1 when that cannot be asked.
long presentPages(const PooledBlock& block) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((block.capacity() + page - 1) / page);
  if (::mincore(block.data(), block.capacity(), in.data()) != 0) return -1;
  long n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

// A fresh block's pages are made present from its end while its user writes it from the
// start: every page ends up present, and none of the user's bytes is lost to the other
// thread (making a page present must never bring back a zero page over written bytes).
TEST(BufferPool, PagesMadePresentBesideTheirWriterKeepEveryByteWritten) {
  BufferPool pool;
  constexpr std::size_t kBytes = 12 * kMB + 5;  // over whole huge pages, and a tail
  PooledBlock block = pool.take(kBytes, Pages::OnFirstTouch);
  ASSERT_TRUE(block.fresh());
  const long pages =
      static_cast<long>((block.capacity() + ::sysconf(_SC_PAGESIZE) - 1) / ::sysconf(_SC_PAGESIZE));
  if (presentPages(block) < 0) GTEST_SKIP() << "no mincore";
  EXPECT_LT(presentPages(block), pages) << "a fresh block's pages were made present at once";
  {
    const PagesInBackground background(block);
    // Written in small steps, each 4 kB page with its own value, as a screen copy writes.
    for (std::size_t at = 0; at < kBytes; at += 1024)
      std::memset(block.data() + at, static_cast<int>((at >> 12) % 251 + 1),
                  std::min<std::size_t>(1024, kBytes - at));
  }
  EXPECT_EQ(presentPages(block), pages);
  std::size_t wrong = 0;
  for (std::size_t at = 0; at < kBytes; ++at)
    wrong += block.data()[at] != static_cast<std::uint8_t>((at >> 12) % 251 + 1);
  EXPECT_EQ(wrong, 0u);

  // Given back and taken again, the block is no longer fresh; a small one never is.
  const std::uint8_t* data = block.data();
  block.reset();
  PooledBlock again = pool.take(kBytes, Pages::OnFirstTouch);
  EXPECT_EQ(again.data(), data);
  EXPECT_FALSE(again.fresh());
  EXPECT_FALSE(pool.take(4096, Pages::OnFirstTouch).fresh());
  EXPECT_FALSE(pool.take(kBytes, Pages::Present).fresh());
}

// whiteOutside sets every byte of the picture outside the given pixels, the rows' padding
// too, and none inside: a screen copy relies on it to leave nothing of a reused block.
TEST(Bitmap24, WhiteOutsideSetsEveryByteButThoseOfTheInsidePixels) {
  struct Case {
    const char* what;
    int width, height;
    int left, top, right, bottom;
    int inLeft, inTop, inRight, inBottom;  // the pixels that keep their bytes
  };
  const Case cases[] = {
      {"inside, rows padded", 7, 5, 2, 1, 5, 4, 2, 1, 5, 4},
      {"the whole picture: only the padding", 7, 5, 0, 0, 7, 5, 0, 0, 7, 5},
      {"beyond every edge: clipped", 8, 6, -3, -2, 20, 9, 0, 0, 8, 6},
      {"the top-left pixel", 5, 3, 0, 0, 1, 1, 0, 0, 1, 1},
      {"the bottom rows", 6, 4, 0, 2, 6, 4, 0, 2, 6, 4},
      {"empty: all white", 7, 5, 3, 3, 3, 4, 0, 0, 0, 0},
      {"off the picture: all white", 7, 5, 10, 10, 12, 12, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap24 b(c.width, c.height);
    std::memset(b.data(), 0x11, b.sizeBytes());
    b.whiteOutside(c.left, c.top, c.right, c.bottom);
    for (int y = 0; y < c.height; ++y)
      for (std::size_t i = 0; i < b.stride(); ++i) {
        const int x = static_cast<int>(i / 3);
        const bool inside = i < 3 * static_cast<std::size_t>(c.width) && x >= c.inLeft &&
                            x < c.inRight && y >= c.inTop && y < c.inBottom;
        ASSERT_EQ(b.row(y)[i], inside ? 0x11 : 0xFF) << "row " << y << ", byte " << i;
      }
  }
}

// A capture's bitmap reuses the block of the capture before it. Whatever that one held, the
// new picture is white wherever the screen copy did not reach, also where it is smaller, of
// another shape, hangs over the screen's edges, or is inverted.
TEST(BufferPool, AReusedBitmapNeverShowsThePreviousCapture) {
  Log log;
  FakeScreen screen{log};
  FakeClipboard clipboard{log};
  FakePreview preview{log};
  FixedClock clock;
  CaptureSettings settings;
  settings.printfile = 1;
  settings.sclip = true;
  const std::uint8_t* staged = nullptr;
  std::vector<std::string> errors;
  std::optional<Bitmap24> copy;
  CaptureJob job(settings,
                 CaptureServices{screen, clipboard, preview, clock, FileWriters{},
                                 [&](const Bitmap24& b, const std::string&, const FileFormat&) {
                                   staged = b.data();
                                   copy = b;
                                 },
                                 nullptr, [&](const std::string& m) { errors.push_back(m); }});
  screen.desktop = Rect{0, 0, 1024, 768};  // 2.3 MB: a block the pool keeps

  struct Case {
    const char* what;
    Rect frame;  // in screen coordinates
    bool inverted;
  };
  const Case cases[] = {
      {"smaller, over the bottom-left corner, inverted", Rect{-40, 300, 660, 900}, true},
      {"smaller, over the bottom-left corner", Rect{-40, 300, 660, 900}, false},
      {"taller than wide, over the right and bottom edges", Rect{700, 100, 1300, 1100}, false},
      {"taller than wide, over the top and left edges, inverted", Rect{-100, -200, 500, 800}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    captureBufferPool().releaseAll();
    // The whole desktop first: its block holds screen pixels, inverted ones too.
    settings.sreverse = !c.inverted;
    screen.active.reset();
    job.run(101);
    const std::uint8_t* first = staged;
    ASSERT_TRUE(first);
    ASSERT_EQ(copy->width(), 1024);

    settings.sreverse = c.inverted;
    screen.active = c.frame;
    job.run(102);
    ASSERT_EQ(staged, first) << "the second capture did not reuse the first one's block";
    ASSERT_TRUE(errors.empty());
    const Bitmap24& b = *copy;
    ASSERT_EQ(b.width(), c.frame.width());
    ASSERT_EQ(b.height(), c.frame.height());
    int wrong = 0;
    std::string firstWrong;
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x) {
        const int sx = c.frame.left + x, sy = c.frame.top + y;
        const bool onScreen = sx >= 0 && sy >= 0 && sx < 1024 && sy < 768;
        std::array<int, 3> want = {255, 255, 255};
        if (onScreen) {
          want = {7, sy % 256, sx % 256};
          if (c.inverted)
            for (int& v : want) v = 255 - v;
        }
        const std::uint8_t* p = b.row(y) + 3 * x;
        if ((std::array<int, 3>{p[0], p[1], p[2]}) != want && wrong++ == 0)
          firstWrong = std::to_string(x) + "," + std::to_string(y);
      }
    EXPECT_EQ(wrong, 0) << "first wrong pixel at " << firstWrong;
  }
  captureBufferPool().releaseAll();
}

TEST(IdleRelease, DueOnceAfterAQuietPeriodAndNeverDuringAJob) {
  using namespace std::chrono_literals;
  using T = IdleRelease::Clock::time_point;
  const T t0{};
  struct Step {
    char event;  // 's' job started, 'e' job ended, '?' timer asks
    int atMs;
    bool due;  // for '?': the expected answer
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"nothing ran", {{'?', 5000, false}}},
      {"one job",
       {{'s', 0, false},
        {'e', 100, false},
        {'?', 2099, false},
        {'?', 2100, true},
        {'?', 9000, false}}},
      {"a second job restarts the quiet period",
       {{'s', 0, false},
        {'e', 100, false},
        {'s', 1500, false},
        {'e', 1600, false},
        {'?', 2100, false},
        {'?', 3599, false},
        {'?', 3600, true}}},
      {"never while a job runs",
       {{'s', 0, false},
        {'e', 100, false},
        {'s', 2000, false},
        {'?', 2100, false},
        {'?', 9000, false},
        {'e', 9000, false},
        {'?', 10999, false},
        {'?', 11000, true}}},
      {"nested jobs: only the outer end counts",
       {{'s', 0, false},
        {'s', 50, false},
        {'e', 60, false},
        {'?', 5000, false},
        {'e', 6000, false},
        {'?', 8000, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IdleRelease idle(2000ms);
    for (const Step& s : c.steps) {
      const T at = t0 + std::chrono::milliseconds(s.atMs);
      SCOPED_TRACE(std::string(1, s.event) + "@" + std::to_string(s.atMs));
      if (s.event == 's') idle.jobStarted();
      if (s.event == 'e') {
        EXPECT_EQ(idle.jobEnded(at), at + 2000ms);
      } else if (s.event == '?') {
        EXPECT_EQ(idle.releaseDue(at), s.due);
      }
    }
  }
}

}  // namespace
}  // namespace zol
