// Time from opening the image viewer until its strip is full, and the number of thumbnails.
//   viewer_strip_fill --make DIR N   writes N capture-like 1920 x 1080 JPEG files into DIR
//   viewer_strip_fill DIR            opens the viewer on DIR and reports the time
// Run it under /usr/bin/time -v for the peak memory. Qt platform: offscreen unless set.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/viewer_capture_files.h"
#include "viewer/dd_image_qt.h"
#include "viewer/image_viewer_window.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
    const int n = std::atoi(argv[3]);
    for (int i = 0; i < n; ++i) {
      const auto bytes = zol::bench::captureLikeJpeg(1920, 1080, i);
      char name[64];
      std::snprintf(name, sizeof name, "/2024%04d-%06d.jpg", 101 + i / 1000, i % 1000);
      std::ofstream(std::string(argv[2]) + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR | --make DIR N\n", argv[0]);
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto* viewer = new zol::TF_ImageViewer;
  viewer->ImgPath = argv[1];
  viewer->errorReport = [](const std::string& m) { std::fprintf(stderr, "error: %s\n", m.c_str()); };
  QElapsedTimer clock;
  qint64 firstThumb = -1, full = -1;
  bool started = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (viewer->searching() != 0) {
      started = true;
      if (firstThumb < 0 && !viewer->thumbnails().empty()) firstThumb = clock.elapsed();
      return;
    }
    if (started || !viewer->thumbnails().empty()) {
      full = clock.elapsed();
      viewer->accept();
    }
  });
  poll.start(1);
  clock.start();
  viewer->exec();
  const std::size_t count = viewer->thumbnails().size();
  delete viewer;
  std::printf("thumbnails %zu  first after %lld ms  strip full after %lld ms  (%.2f ms per file after the 100 ms start delay)\n",
              count, static_cast<long long>(firstThumb), static_cast<long long>(full),
              count ? (full - 100.0) / static_cast<double>(count) : 0.0);
  return 0;
}
