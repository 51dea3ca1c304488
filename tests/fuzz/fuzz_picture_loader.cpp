// Bytes as a PNG, BMP, GIF and ICO file through the viewer's loader, as the strip loads a
// thumbnail (reduced, or a GIF movie) and as the picture pane loads the whole picture.

#include <QGuiApplication>
#include <QImage>
#include <QMovie>
#include <QString>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "viewer/picture_loader_qt.h"
#include "viewer/viewer_rules.h"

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
    error.clear();
    const QImage full = zol::loadFullPicture(path, error);
    if (full.isNull())
      FUZZ_CHECK(!error.isEmpty(), "a failed picture says why");
    else
      FUZZ_CHECK(full.format() == QImage::Format_RGB32, "full pictures are plain 32-bit");
  }
  return 0;
}
