// The strip and the shared thumbnail cache: entries written on the first opening, used instead of
// the files on the next, refreshed when a file changes; failures remembered; a cache that cannot
// be used changes nothing of the strip.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <optional>

#include "tests/gui/viewer_gui_support.h"
#include "viewer/dd_image_qt.h"
#include "viewer/image_viewer_window.h"
#include "viewer/thumbnail_cache.h"

namespace zol {
namespace {

using fx::TempDir;

using fx::CacheHome;

// The strip of one scan of `folder`: file name -> held picture.
std::map<std::string, QImage> scan(const std::string& folder) {
  TF_ImageViewer w;
  w.Timer_OnCreate->stop();
  w.ImgPath = folder;
  w.ShowPrev();
  std::map<std::string, QImage> out;
  for (TDDImage* t : w.thumbnails())
    out[t->FileName().substr(t->FileName().rfind('/') + 1)] = t->currentImage();
  return out;
}

int entryCount(const std::string& cacheRoot, const char* sub) {
  return static_cast<int>(QDir(QString::fromStdString(cacheRoot + "/" + sub))
                              .entryList(QDir::Files | QDir::Hidden)
                              .size());
}

QRgb centre(const QImage& image) {
  return image.pixel(image.width() / 2, image.height() / 2) & 0xffffff;
}

void setMtime(const std::string& path, long long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ViewerCache, FirstOpeningWritesEntriesTheNextUsesThem) {
  TempDir pictures, home;
  CacheHome env(home.path());
  const std::string root = home.path() + "/thumbnails";
  fx::writeJpeg(pictures.file("a.jpg"), 1920, 1080, fx::solid(200, 0, 0));
  fx::writeJpeg(pictures.file("b.jpg"), 333, 100, fx::solid(0, 200, 0));
  fx::writeBytes(pictures.file("c.png"),
                 fx::qtImageBytes(fx::solidImage(300, 200, Qt::blue), "png"));
  fx::writeBytes(pictures.file("d.bmp"), fx::bmpBytes(80, 60, fx::solid(0, 0, 200)));
  fx::writeBytes(pictures.file("e.gif"), fx::gifBytes(20, 10, 2));
  fx::writeBytes(pictures.file("f.ico"), fx::qtImageBytes(fx::solidImage(32, 32, Qt::cyan), "ico"));

  const auto first = scan(pictures.path());
  ASSERT_EQ(first.size(), 6u);
  // Entries for the decoded kinds; GIF (animated in the strip) and ICO are held as loaded.
  EXPECT_EQ(entryCount(root, "normal"), 4);
  const ThumbnailCache cache(root);
  for (const char* n : {"a.jpg", "b.jpg", "c.png", "d.bmp"}) {
    const auto entry = cache.find(pictures.file(n), *fileStampOf(pictures.file(n)));
    ASSERT_TRUE(entry) << n;
    EXPECT_LE(std::max(entry->width(), entry->height()), 128) << n;
  }
  EXPECT_EQ(cache.find(pictures.file("a.jpg"), *fileStampOf(pictures.file("a.jpg")))->size(),
            QSize(128, 72));

  // The next opening takes the entries: give them other colours to see where pictures come from.
  for (const char* n : {"a.jpg", "b.jpg", "c.png"}) {
    const auto stamp = *fileStampOf(pictures.file(n));
    QImage other = *cache.find(pictures.file(n), stamp);
    other.fill(Qt::magenta);
    cache.store(pictures.file(n), stamp, other);
  }
  const auto second = scan(pictures.path());
  ASSERT_EQ(second.size(), 6u);
  for (const auto& [name, image] : second) {
    SCOPED_TRACE(name);
    // The same size rule as from the file itself: 333 x 100 gives 100 x 30 (not 100 x 29 as the
    // 128 x 38 entry alone would).
    EXPECT_EQ(image.size(), first.at(name).size());
    const bool fromEntry = name == "a.jpg" || name == "b.jpg" || name == "c.png";
    if (fromEntry)
      EXPECT_EQ(centre(image), qRgb(255, 0, 255) & 0xffffff);
    else
      EXPECT_EQ(centre(image), centre(first.at(name)));
  }
  EXPECT_EQ(second.at("b.jpg").size(), QSize(100, 30));

  // A changed file is decoded again and its entry written anew.
  fx::writeJpeg(pictures.file("a.jpg"), 1920, 1080, fx::solid(0, 0, 250));
  setMtime(pictures.file("a.jpg"), 2000000000);
  const auto third = scan(pictures.path());
  EXPECT_LT(qRed(third.at("a.jpg").pixel(50, 28)), 30);
  EXPECT_GT(qBlue(third.at("a.jpg").pixel(50, 28)), 220);
  const auto refreshed = cache.find(pictures.file("a.jpg"), *fileStampOf(pictures.file("a.jpg")));
  ASSERT_TRUE(refreshed);
  EXPECT_GT(qBlue(refreshed->pixel(64, 36)), 220);
}

TEST(ViewerCache, FailuresAreNotDecodedAgainUntilTheFileChanges) {
  TempDir pictures, home;
  CacheHome env(home.path());
  const std::string root = home.path() + "/thumbnails";
  const std::string good = fx::jpegBytes(320, 200, fx::solid(0, 200, 0));
  const std::string path = pictures.file("p.jpg");
  fx::writeBytes(path, std::string(good.size(), 'x'));  // not a picture, same size as the good one
  setMtime(path, 1700000000);
  EXPECT_TRUE(scan(pictures.path()).empty());
  const ThumbnailCache cache(root);
  EXPECT_TRUE(cache.knownFailure(path, *fileStampOf(path)));
  EXPECT_EQ(entryCount(root, "normal"), 0);

  // Same size and time: the failure stands and the file is not decoded.
  fx::writeBytes(path, good);
  setMtime(path, 1700000000);
  EXPECT_TRUE(scan(pictures.path()).empty());
  // A new time: decoded, shown and cached.
  setMtime(path, 1700000100);
  EXPECT_EQ(scan(pictures.path()).size(), 1u);
  EXPECT_EQ(entryCount(root, "normal"), 1);
}

TEST(ViewerCache, UnusableCacheChangesNothingOfTheStrip) {
  TempDir pictures, home;
  fx::writeJpeg(pictures.file("a.jpg"), 640, 360, fx::solid(200, 0, 0));
  fx::writeBytes(pictures.file("b.png"),
                 fx::qtImageBytes(fx::solidImage(300, 200, Qt::blue), "png"));
  fx::writeBytes(pictures.file("bad.jpg"), "not a picture");
  fx::writeBytes(home.file("file"), "x");
  ::mkdir(home.file("readonly").c_str(), 0500);
  for (const std::string& where :
       {home.file("file"), home.file("readonly"), std::string("relative/cache")}) {
    SCOPED_TRACE(where);
    CacheHome env(where);
    const auto strip = scan(pictures.path());
    EXPECT_EQ(strip.size(), 2u);
    EXPECT_EQ(strip.at("a.jpg").size(), QSize(100, 56));
  }
  ::chmod(home.file("readonly").c_str(), 0700);
}

TEST(ViewerCache, PicturesInsideTheCacheAreNotThumbnailedIntoIt) {
  TempDir pictures, home;
  CacheHome env(home.path());
  const std::string normal = home.path() + "/thumbnails/normal";
  fx::writeJpeg(pictures.file("a.jpg"), 640, 360, fx::solid(200, 0, 0));
  fx::writeJpeg(pictures.file("b.jpg"), 640, 360, fx::solid(0, 200, 0));
  ASSERT_EQ(scan(pictures.path()).size(), 2u);
  ASSERT_EQ(entryCount(home.path() + "/thumbnails", "normal"), 2);
  // The viewer opened on the cache's own folder shows the entries but adds none.
  EXPECT_EQ(scan(normal).size(), 2u);
  EXPECT_EQ(entryCount(home.path() + "/thumbnails", "normal"), 2);
}

}  // namespace
}  // namespace zol
