// Time from opening the image viewer until its strip is full, and the number of thumbnails.
//   viewer_strip_fill --make DIR N   writes N capture-like 1920 x 1080 JPEG files into DIR
//   viewer_strip_fill DIR            opens the viewer on DIR and reports the time
//   viewer_strip_fill --press-after MS DIR
//                                    also presses "プレビューの更新" MS ms into the scan (from
//                                    another thread, as input arrives) and reports how long
//                                    the press waited to be handled
// The thumbnail cache is the one XDG_CACHE_HOME names (run with a fresh folder for a first
// opening). The last line gives the peak memory of the process. Qt platform: offscreen
// unless set.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/viewer_capture_files.h"
#include "viewer/dd_image_qt.h"
#include "viewer/image_viewer_window.h"

namespace {

long peakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
    const int n = std::atoi(argv[3]);
    for (int i = 0; i < n; ++i) {
      const auto bytes = zol::bench::captureLikeJpeg(1920, 1080, i);
      char name[64];
      std::snprintf(name, sizeof name, "/2024%04d-%06d.jpg", 101 + i / 1000, i % 1000);
      std::ofstream(std::string(argv[2]) + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
  }
  int pressAfterMs = -1;
  if (argc == 4 && std::strcmp(argv[1], "--press-after") == 0) {
    pressAfterMs = std::atoi(argv[2]);
    argv[1] = argv[3];
    argc = 2;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR | --press-after MS DIR | --make DIR N\n", argv[0]);
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto* viewer = new zol::TF_ImageViewer;
  // The program always gives a full path; the cache names files by theirs.
  viewer->ImgPath = std::filesystem::absolute(argv[1]).string();
  viewer->errorReport = [](const std::string& m) {
    std::fprintf(stderr, "error: %s\n", m.c_str());
  };
  QElapsedTimer clock;
  qint64 firstThumb = -1, full = -1;
  bool started = false;
  std::atomic<qint64> pressedAt{-1};
  qint64 handledAt = -1;
  QObject::connect(viewer->B_RePreview, &QPushButton::clicked, [&] {
    if (handledAt < 0) handledAt = clock.elapsed();
  });
  std::thread presser;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (viewer->searching() != 0) {
      if (!started && pressAfterMs >= 0) {
        // The press comes from outside the event loop, at a moment the scan does not choose.
        presser = std::thread([&, button = viewer->B_RePreview] {
          std::this_thread::sleep_for(std::chrono::milliseconds(pressAfterMs));
          pressedAt = clock.elapsed();
          QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
        });
      }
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
  if (presser.joinable()) presser.join();
  const std::size_t count = viewer->thumbnails().size();
  delete viewer;
  std::printf(
      "thumbnails %zu  first after %lld ms  strip full after %lld ms  (%.2f ms per file after the "
      "100 ms start delay)\n",
      count, static_cast<long long>(firstThumb), static_cast<long long>(full),
      count ? (full - 100.0) / static_cast<double>(count) : 0.0);
  if (pressAfterMs >= 0)
    std::printf("press handled after %lld ms (pressed at %lld ms, scan ended at %lld ms)\n",
                static_cast<long long>(handledAt - pressedAt),
                static_cast<long long>(pressedAt.load()), static_cast<long long>(full));
  std::printf("peak RSS %ld KB\n", peakRssKb());
  return 0;
}
