// Bytes as a PNG, BMP, GIF and ICO file through the viewer's loader, as the strip loads a
// thumbnail (reduced, or a GIF movie; also through a private thumbnail cache, which stores an
// entry and reads it back) and as the picture pane loads the whole picture. The same bytes
// also stand as the cache entry of a good picture, as another program might have left it.

#include <QGuiApplication>
#include <QImage>
#include <QMovie>
#include <QString>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "viewer/picture_loader_qt.h"
#include "viewer/thumbnail_cache.h"
#include "viewer/thumbnail_entry.h"
#include "viewer/viewer_rules.h"

namespace {

const zol::ThumbnailCache& cache() {
  static const zol::ThumbnailCache c(zol::fuzz::scratch().dir() + "/thumbnails");
  return c;
}

// A good 2 x 2 PNG whose cache entry the input replaces.
const std::string& goodPicture() {
  static const std::string path = [] {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::string p = zol::fuzz::scratch().dir() + "/good.png";
    FUZZ_CHECK(image.save(QString::fromStdString(p), "png"), "the good picture is written");
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The decoders' complaints about damaged data would only slow the run down.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // Lives as long as the process: destroying it among the exit handlers runs after parts
  // of Qt are gone already.
  static int appArgc = 1;
  static char* appArgv[] = {(*argv)[0], nullptr};
  (void)argc;
  new QGuiApplication(appArgc, appArgv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string entry =
      cache().root() + "/normal/" +
      zol::thumbnailEntryName(zol::thumbnailUri(zol::canonicalFilePath(goodPicture())));
  zol::fuzz::scratch().put(entry.substr(zol::fuzz::scratch().dir().size() + 1), data, size);
  {
    zol::DecodedThumbnail decoded;
    QString error;
    FUZZ_CHECK(zol::decodeThumbnailCached(&cache(), goodPicture(), ".png", decoded, error),
               "a good picture decodes whatever its cache entry holds");
    FUZZ_CHECK(decoded.image.size() == QSize(2, 2), "the good picture's own size");
  }

  for (const char* ext : {".png", ".bmp", ".gif", ".ico"}) {
    const std::string path = zol::fuzz::scratch().put(std::string("input") + ext, data, size);
    zol::ThumbnailPicture thumb;
    QString error;
    if (zol::loadThumbnailPicture(path, ext, thumb, error)) {
      const QSize s = thumb.size();
      FUZZ_CHECK(!s.isEmpty(), std::string("a loaded thumbnail has a size: ") + ext);
      if (std::string(ext) == ".png" || std::string(ext) == ".bmp")
        FUZZ_CHECK(s.width() <= zol::kThumbnailSide && s.height() <= zol::kThumbnailSide,
                   "reduced to the thumbnail side");
      if (thumb.movie) {
        thumb.movie->jumpToNextFrame();
        (void)thumb.movie->currentImage();
      }
    } else {
      FUZZ_CHECK(!error.isEmpty(), "a failed thumbnail says why");
    }
    // Through the cache: the first look stores an entry (or records the failure), the
    // second finds it.
    for (int look = 0; look < 2; ++look) {
      zol::DecodedThumbnail decoded;
      QString cachedError;
      if (zol::decodeThumbnailCached(&cache(), path, ext, decoded, cachedError)) {
        if (std::string(ext) == ".png" || std::string(ext) == ".bmp")
          FUZZ_CHECK(!decoded.image.isNull() && decoded.image.width() <= zol::kThumbnailSide &&
                         decoded.image.height() <= zol::kThumbnailSide,
                     "a cached thumbnail is reduced");
      } else {
        FUZZ_CHECK(!cachedError.isEmpty(), "a failed cached thumbnail says why");
      }
    }
    error.clear();
    const QImage full = zol::loadFullPicture(path, error);
    if (full.isNull())
      FUZZ_CHECK(!error.isEmpty(), "a failed picture says why");
    else
      FUZZ_CHECK(full.format() == QImage::Format_RGB32, "full pictures are plain 32-bit");
  }
  return 0;
}
