#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/viewer_gui_support.h"
#include "viewer/picture_loader_qt.h"
#include "viewer/thumbnail_cache.h"

namespace zol {
namespace {

using fx::TempDir;

// Every name in a folder, hidden ones (temporary files) included, sorted.
std::vector<std::string> allNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void setMTime(const std::string& path, long long seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0},
                                    {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::runtime_error("utimensat " + path);
}

FileStamp stampOf(const std::string& path) {
  const auto stamp = fileStampOf(path);
  if (!stamp) throw std::runtime_error("no stamp for " + path);
  return *stamp;
}

struct EntryRead {
  QImage image;
  std::string uri, mtime, size, software;
};

EntryRead readEntry(const std::string& file) {
  QImageReader reader(QString::fromStdString(file), "png");
  EntryRead e;
  e.image = reader.read();
  e.uri = e.image.text("Thumb::URI").toStdString();
  e.mtime = e.image.text("Thumb::MTime").toStdString();
  e.size = e.image.text("Thumb::Size").toStdString();
  e.software = e.image.text("Software").toStdString();
  return e;
}

// A folder with a picture file in it and the cache folder beside it.
struct CacheFixture {
  TempDir dir;
  std::string root = dir.file("cache/thumbnails");
  std::string picture = dir.file("pics/shot 1#.jpg");
  ThumbnailCache cache{root};

  CacheFixture() {
    ::mkdir(dir.file("pics").c_str(), 0755);
    fx::writeBytes(picture, std::string(5000, 'p'));  // content is not looked at
    setMTime(picture, 1700000000);
  }
  std::string entry(const char* folder) const {
    return root + "/" + folder + "/" + thumbnailEntryName(thumbnailUri(picture));
  }
};

TEST(ThumbnailCache, StoreWritesANormalEntryWithTheStandardKeys) {
  CacheFixture f;
  const FileStamp stamp = stampOf(f.picture);
  const mode_t oldMask = ::umask(022);
  f.cache.store(f.picture, stamp, fx::patternImage(400, 300));
  ::umask(oldMask);

  const std::string file = f.entry("normal");
  const EntryRead e = readEntry(file);
  ASSERT_FALSE(e.image.isNull());
  EXPECT_EQ(e.image.size(), QSize(128, 96));
  EXPECT_EQ(e.uri, thumbnailUri(f.picture));
  EXPECT_EQ(e.uri.find("file://" + f.dir.path() + "/pics/shot%201%23.jpg"), 0u);
  EXPECT_EQ(e.mtime, "1700000000");
  EXPECT_EQ(e.size, "5000");
  EXPECT_EQ(e.software, ThumbnailCache::software());
  // Plain tEXt chunks, as every reader of the standard expects.
  const std::string bytes = fx::readBytes(file);
  EXPECT_NE(bytes.find("tEXtThumb::URI"), std::string::npos);
  EXPECT_NE(bytes.find("tEXtThumb::MTime"), std::string::npos);

  EXPECT_EQ(modeOf(file), 0600u);
  for (const std::string folder : {"cache", "cache/thumbnails", "cache/thumbnails/normal"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(modeOf(f.dir.file(folder)), 0700u);
  }
  EXPECT_EQ(allNames(f.root + "/normal").size(), 1u);  // no temporary file left
}

// The keys of the text chunks (tEXt, zTXt, iTXt) of a PNG file, in file order.
std::vector<std::string> pngTextKeys(const std::string& png) {
  std::vector<std::string> keys;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const auto byte = [&](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i]));
    };
    const std::size_t length =
        byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    const std::string type = png.substr(at + 4, 4);
    if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
      const std::string data = png.substr(at + 8, length);
      keys.push_back(data.substr(0, data.find('\0')));
    }
    at += 12 + length;
  }
  return keys;
}

// A PNG file that carries text of its own (a comment, even keys of the cache's) gives an
// entry with exactly the standard keys, and the next look-up takes that entry as it is.
TEST(ThumbnailCache, EntryOfAPictureWithItsOwnTextHoldsOnlyTheStandardKeys) {
  CacheFixture f;
  const std::string path = f.dir.file("pics/with text.png");
  QImage source = fx::solidImage(40, 30, QColor(20, 120, 220));
  source.setText("Comment", "made by another program");
  source.setText("Thumb::URI", "file:///elsewhere/other.png");
  source.setText("Thumb::MTime", "1");
  source.setText("Software", "another program");
  fx::writeBytes(path, fx::qtImageBytes(source, "png"));
  ASSERT_EQ(pngTextKeys(fx::readBytes(path)).size(), 4u);  // the source really carries them

  DecodedThumbnail decoded;
  QString error;
  ASSERT_TRUE(decodeThumbnailCached(&f.cache, path, ".png", decoded, error)) << error.toStdString();
  const std::string entry = f.root + "/normal/" + thumbnailEntryName(thumbnailUri(path));
  EXPECT_EQ(pngTextKeys(fx::readBytes(entry)),
            (std::vector<std::string>{"Thumb::URI", "Thumb::MTime", "Thumb::Size", "Software"}));
  const EntryRead e = readEntry(entry);
  EXPECT_EQ(e.uri, thumbnailUri(path));
  EXPECT_EQ(e.mtime, std::to_string(stampOf(path).mtimeSeconds));
  EXPECT_EQ(e.software, ThumbnailCache::software());

  // The next decode finds the entry valid: it is not written again (a new write renames a new
  // file into place).
  struct stat before {};
  ASSERT_EQ(::stat(entry.c_str(), &before), 0);
  EXPECT_TRUE(f.cache.find(path, stampOf(path)));
  DecodedThumbnail again;
  ASSERT_TRUE(decodeThumbnailCached(&f.cache, path, ".png", again, error)) << error.toStdString();
  struct stat after {};
  ASSERT_EQ(::stat(entry.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(again.image.size(), decoded.image.size());
}

// Hidden temporary files that a writer killed in mid-write left behind are removed when the
// program next writes into that folder, once they are more than a day old; anything else,
// and younger temporaries another writer may still be filling, stays.
TEST(ThumbnailCache, WritingRemovesTemporariesKilledWritersLeftBehind) {
  const long long now = static_cast<long long>(std::time(nullptr));
  struct Case {
    const char* name;
    long long age;  // seconds
    bool folder;
    bool removed;
  };
  const Case cases[] = {
      {".0123456789abcdef0123456789abcdef.png.0011223344556677.tmp", 2 * 86400, false, true},
      {".x.tmp", 86400 + 3600, false, true},
      {".0123456789abcdef0123456789abcdef.png.8899aabbccddeeff.tmp", 3600, false,
       false},  // still being written
      {"visible.png.0011223344556677.tmp", 2 * 86400, false, false},
      {".hidden.png", 2 * 86400, false, false},
      {".tmp", 2 * 86400, false, false},
      {".folder.tmp", 2 * 86400, true, false},
  };
  for (const char* sub : {"normal", "fail/zol-screenshot"}) {
    SCOPED_TRACE(sub);
    CacheFixture f;
    const std::string folder = f.root + "/" + sub;
    ASSERT_TRUE(makePrivateFolders(folder));
    for (const Case& c : cases) {
      const std::string path = folder + "/" + c.name;
      if (c.folder)
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
      else
        fx::writeBytes(path, "part of an entry");
      setMTime(path, now - c.age);
    }
    if (std::string(sub) == "normal")
      f.cache.store(f.picture, stampOf(f.picture), fx::solidImage(20, 20, Qt::red));
    else
      f.cache.recordFailure(f.picture, stampOf(f.picture));
    EXPECT_TRUE(exists(f.entry(sub)));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(exists(folder + "/" + c.name), !c.removed);
    }
  }
}

TEST(ThumbnailCache, UntidyPathsShareTheEntryOfTheTidyOne) {
  CacheFixture f;
  const std::string untidy = f.dir.path() + "//pics/./../pics/shot 1#.jpg";
  f.cache.store(untidy, stampOf(f.picture), fx::solidImage(30, 20, Qt::darkRed));
  EXPECT_TRUE(exists(f.entry("normal")));
  EXPECT_TRUE(f.cache.find(f.picture, stampOf(f.picture)));
  EXPECT_TRUE(f.cache.find(untidy + "/", stampOf(f.picture)));
  EXPECT_FALSE(f.cache.find("pics/shot 1#.jpg", stampOf(f.picture)));  // relative: no URI
}

TEST(ThumbnailCache, EntrySizeFollowsTheLongerSideNeverEnlarged) {
  struct Case {
    int w, h, entryW, entryH;
  };
  const Case cases[] = {{400, 300, 128, 96},  {300, 400, 96, 128}, {1920, 1080, 128, 72},
                        {128, 128, 128, 128}, {40, 30, 40, 30},    {2000, 10, 128, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    CacheFixture f;
    f.cache.store(f.picture, stampOf(f.picture), fx::patternImage(c.w, c.h));
    const auto found = f.cache.find(f.picture, stampOf(f.picture));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), QSize(c.entryW, c.entryH));
  }
}

TEST(ThumbnailCache, EntryIsFoundAgainByAnotherCacheObject) {
  CacheFixture f;
  const QImage picture = fx::solidImage(200, 100, QColor(10, 200, 30));
  f.cache.store(f.picture, stampOf(f.picture), picture);
  const auto found = ThumbnailCache(f.root).find(f.picture, stampOf(f.picture));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), QSize(128, 64));
  EXPECT_EQ(found->pixel(64, 32), qRgb(10, 200, 30));
  EXPECT_FALSE(found->hasAlphaChannel());
}

TEST(ThumbnailCache, ChangedFileIsNotServedTheOldEntry) {
  struct Case {
    const char* what;
    long long mtime;
    std::string content;
  };
  const Case cases[] = {
      {"modified later", 1700000001, std::string(5000, 'p')},
      {"modified earlier", 1600000000, std::string(5000, 'p')},
      {"same second, other size", 1700000000, std::string(4999, 'p')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CacheFixture f;
    f.cache.store(f.picture, stampOf(f.picture), fx::solidImage(50, 50, Qt::red));
    ASSERT_TRUE(f.cache.find(f.picture, stampOf(f.picture)));

    fx::writeBytes(f.picture, c.content);
    setMTime(f.picture, c.mtime);
    const FileStamp changed = stampOf(f.picture);
    EXPECT_FALSE(f.cache.find(f.picture, changed));

    f.cache.store(f.picture, changed, fx::solidImage(50, 50, Qt::blue));  // the new decode
    const auto found = f.cache.find(f.picture, changed);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pixel(0, 0), QColor(Qt::blue).rgb());
  }
}

// Writes an entry the way another program might: Qt's own PNG text (compressed for long values).
void writeForeignEntry(const std::string& file, const QImage& picture, const std::string& uri,
                       long long mtime) {
  QImage image = picture;
  image.setText("Thumb::URI", QString::fromStdString(uri));
  image.setText("Thumb::MTime", QString::number(mtime));
  image.setText("Software", "another viewer with a rather long name that gets compressed");
  if (!makePrivateFolders(file.substr(0, file.rfind('/'))) ||
      !image.save(QString::fromStdString(file), "png")) {
    throw std::runtime_error("cannot write " + file);
  }
}

TEST(ThumbnailCache, LargeEntriesAreReadWhenNoNormalOneIsValid) {
  CacheFixture f;
  const std::string uri = thumbnailUri(f.picture);
  const FileStamp stamp = stampOf(f.picture);
  writeForeignEntry(f.entry("large"), fx::solidImage(256, 144, Qt::green), uri, stamp.mtimeSeconds);

  auto found = f.cache.find(f.picture, stamp);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), QSize(256, 144));

  // A stale normal entry does not hide the valid large one; a valid normal one comes first.
  writeForeignEntry(f.entry("normal"), fx::solidImage(128, 72, Qt::red), uri,
                    stamp.mtimeSeconds - 60);
  found = f.cache.find(f.picture, stamp);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), QSize(256, 144));
  writeForeignEntry(f.entry("normal"), fx::solidImage(128, 72, Qt::red), uri, stamp.mtimeSeconds);
  found = f.cache.find(f.picture, stamp);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), QSize(128, 72));
}

TEST(ThumbnailCache, DamagedOrForeignEntriesAreMissesAndGetReplaced) {
  const QImage pngOfOtherUri = fx::solidImage(10, 10, Qt::black);
  struct Case {
    const char* what;
    std::function<void(const CacheFixture&)> plant;
  };
  const Case cases[] = {
      {"garbage", [](const CacheFixture& f) { fx::writeBytes(f.entry("normal"), "not a png"); }},
      {"truncated",
       [](const CacheFixture& f) {
         f.cache.store(f.picture, stampOf(f.picture), fx::patternImage(300, 300));
         const std::string whole = fx::readBytes(f.entry("normal"));
         fx::writeBytes(f.entry("normal"), whole.substr(0, whole.size() / 2));
       }},
      {"empty", [](const CacheFixture& f) { fx::writeBytes(f.entry("normal"), ""); }},
      {"other URI",
       [&](const CacheFixture& f) {
         writeForeignEntry(f.entry("normal"), pngOfOtherUri, "file:///elsewhere.jpg", 1700000000);
       }},
      {"no MTime",
       [&](const CacheFixture& f) {
         QImage image = pngOfOtherUri;
         image.setText("Thumb::URI", QString::fromStdString(thumbnailUri(f.picture)));
         image.save(QString::fromStdString(f.entry("normal")), "png");
       }},
      {"huge",
       [&](const CacheFixture& f) {
         writeForeignEntry(f.entry("normal"), QImage(3000, 10, QImage::Format_RGB32),
                           thumbnailUri(f.picture), 1700000000);
       }},
      {"folder", [](const CacheFixture& f) { ::mkdir(f.entry("normal").c_str(), 0700); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CacheFixture f;
    ASSERT_TRUE(makePrivateFolders(f.root + "/normal"));
    c.plant(f);
    EXPECT_FALSE(f.cache.find(f.picture, stampOf(f.picture)));
    f.cache.store(f.picture, stampOf(f.picture), fx::solidImage(20, 20, Qt::yellow));
    if (std::string(c.what) == "folder") continue;  // nothing to replace, nothing thrown
    const auto found = f.cache.find(f.picture, stampOf(f.picture));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pixel(5, 5), QColor(Qt::yellow).rgb());
  }
}

TEST(ThumbnailCache, FailureEntriesAreWrittenAndHonouredUntilTheFileChanges) {
  CacheFixture f;
  const FileStamp stamp = stampOf(f.picture);
  EXPECT_FALSE(f.cache.knownFailure(f.picture, stamp));
  f.cache.recordFailure(f.picture, stamp);

  const std::string file = f.entry("fail/zol-screenshot");
  const EntryRead e = readEntry(file);
  ASSERT_FALSE(e.image.isNull());
  EXPECT_EQ(e.uri, thumbnailUri(f.picture));
  EXPECT_EQ(e.mtime, "1700000000");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(f.root + "/fail"), 0700u);
  EXPECT_EQ(modeOf(f.root + "/fail/zol-screenshot"), 0700u);
  EXPECT_FALSE(exists(f.root + "/normal/" + thumbnailEntryName(e.uri)));

  EXPECT_TRUE(f.cache.knownFailure(f.picture, stamp));
  EXPECT_TRUE(ThumbnailCache(f.root).knownFailure(f.picture, stamp));
  EXPECT_FALSE(f.cache.find(f.picture, stamp));  // a failure is not a thumbnail

  setMTime(f.picture, 1700000500);
  const FileStamp changed = stampOf(f.picture);
  EXPECT_FALSE(f.cache.knownFailure(f.picture, changed));

  // The changed file decodes: its entry is written and the stale failure goes.
  f.cache.store(f.picture, changed, fx::solidImage(8, 8, Qt::cyan));
  EXPECT_FALSE(exists(file));
  EXPECT_TRUE(f.cache.find(f.picture, changed));
}

TEST(ThumbnailCache, FailureEntriesOfAnotherVersionAreTriedAgain) {
  CacheFixture f;
  const FileStamp stamp = stampOf(f.picture);
  writeForeignEntry(f.entry("fail/zol-screenshot"), QImage(1, 1, QImage::Format_ARGB32),
                    thumbnailUri(f.picture), stamp.mtimeSeconds);
  EXPECT_FALSE(f.cache.knownFailure(f.picture, stamp));
}

TEST(ThumbnailCache, UnusableCacheFolderIsSilentlyLeftAlone) {
  TempDir dir;
  fx::writeBytes(dir.file("pic.png"), "x");
  const FileStamp stamp = stampOf(dir.file("pic.png"));
  fx::writeBytes(dir.file("not-a-folder"), "plain file");

  const char* old = std::getenv("XDG_CACHE_HOME");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_CACHE_HOME", dir.file("not-a-folder").c_str(), 1);
  const ThumbnailCache fromEnv = ThumbnailCache::fromEnvironment();
  if (saved)
    ::setenv("XDG_CACHE_HOME", saved->c_str(), 1);
  else
    ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(fromEnv.root(), dir.file("not-a-folder/thumbnails"));

  const ThumbnailCache none{""};
  for (const ThumbnailCache* cache : {&fromEnv, &none}) {
    SCOPED_TRACE(cache->root());
    EXPECT_NO_THROW(cache->store(dir.file("pic.png"), stamp, fx::patternImage(300, 200)));
    EXPECT_NO_THROW(cache->recordFailure(dir.file("pic.png"), stamp));
    EXPECT_FALSE(cache->find(dir.file("pic.png"), stamp));
    EXPECT_FALSE(cache->knownFailure(dir.file("pic.png"), stamp));
    EXPECT_FALSE(cache->covers(dir.file("pic.png")));
  }
  EXPECT_EQ(fx::readBytes(dir.file("not-a-folder")), "plain file");
  EXPECT_EQ(allNames(dir.path()), (std::vector<std::string>{"not-a-folder", "pic.png"}));
}

TEST(ThumbnailCache, EnvironmentPicksTheCacheFolder) {
  const char* oldXdg = std::getenv("XDG_CACHE_HOME");
  const std::optional<std::string> savedXdg =
      oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
  ::setenv("XDG_CACHE_HOME", "/some/cache", 1);
  EXPECT_EQ(ThumbnailCache::fromEnvironment().root(), "/some/cache/thumbnails");
  ::unsetenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home && *home == '/');
  EXPECT_EQ(ThumbnailCache::fromEnvironment().root(), thumbnailRootFor(nullptr, home));
  if (savedXdg) ::setenv("XDG_CACHE_HOME", savedXdg->c_str(), 1);
}

TEST(ThumbnailCache, PicturesInsideTheCacheAreNeverThumbnailedIntoIt) {
  CacheFixture f;
  f.cache.store(f.picture, stampOf(f.picture), fx::solidImage(300, 300, Qt::gray));
  const std::string inside = f.entry("normal");
  ASSERT_TRUE(f.cache.covers(inside));
  EXPECT_FALSE(f.cache.covers(f.picture));

  const FileStamp stamp = stampOf(inside);
  f.cache.store(inside, stamp, fx::solidImage(64, 64, Qt::gray));
  f.cache.recordFailure(inside, stamp);
  EXPECT_FALSE(f.cache.find(inside, stamp));
  EXPECT_EQ(allNames(f.root + "/normal").size(), 1u);
  EXPECT_FALSE(exists(f.root + "/fail"));
}

// A noisy picture that differs per `variant`, so its entry is tens of kilobytes.
QImage variantPicture(int variant) {
  QImage picture = fx::patternImage(600, 400);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, picture.pixel(x, y) ^ static_cast<QRgb>(variant * 0x3a5f17u));
  return picture;
}

// Several decode threads thumbnail the same file at once while they look it up: every lookup
// after the first store sees one whole entry, never a torn or half-written one.
TEST(ThumbnailCache, ConcurrentStoresAndLookupsNeverSeeAPartialEntry) {
  constexpr int kThreads = 4;
  CacheFixture f;
  const FileStamp stamp = stampOf(f.picture);
  std::vector<QImage> pictures, entries;
  for (int t = 0; t < kThreads; ++t) {
    pictures.push_back(variantPicture(t));
    f.cache.store(f.picture, stamp, pictures.back());
    entries.push_back(f.cache.find(f.picture, stamp).value_or(QImage()));
    ASSERT_FALSE(entries.back().isNull());
  }
  const std::string failing = f.dir.file("pics/broken.jpg");
  fx::writeBytes(failing, "broken");
  const FileStamp failingStamp = stampOf(failing);
  f.cache.recordFailure(failing, failingStamp);

  std::atomic<int> misses{0}, torn{0}, lookups{0}, forgotten{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        f.cache.store(f.picture, stamp, pictures[t]);
        f.cache.recordFailure(failing, failingStamp);
        if (!f.cache.knownFailure(failing, failingStamp)) ++forgotten;
        const auto found = f.cache.find(f.picture, stamp);
        ++lookups;
        if (!found)
          ++misses;
        else if (std::find(entries.begin(), entries.end(), *found) == entries.end())
          ++torn;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(lookups.load(), 120);
  EXPECT_EQ(misses.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(forgotten.load(), 0);
  EXPECT_EQ(allNames(f.root + "/normal").size(), 1u);  // no temporary file left behind
  EXPECT_EQ(allNames(f.root + "/fail/zol-screenshot").size(), 1u);
}

}  // namespace
}  // namespace zol
