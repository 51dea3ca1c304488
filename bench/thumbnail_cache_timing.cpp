// Cost of the shared thumbnail cache per file, against decoding the thumbnail of the same
// 1920 x 1080 capture (the work a valid entry saves): a lookup that finds a valid entry, a
// lookup that finds none, and writing an entry from the scaled decode.
#include <benchmark/benchmark.h>

#include <ftw.h>
#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <fstream>

#include "bench/viewer_capture_files.h"
#include "viewer/jpeg_reader.h"
#include "viewer/picture_loader_qt.h"
#include "viewer/thumbnail_cache.h"

namespace {

// A private folder with one capture and an empty cache, removed at exit.
struct Setup {
  std::string folder;
  std::string capture;
  std::string missing;
  zol::FileStamp stamp;
  zol::ThumbnailCache cache{""};
  QImage scaled;  // the capture at 1/8 scale, the size libjpeg's DCT scaling gives for 128 px

  Setup() {
    std::string tmpl = "/tmp/zol-cache-bench-XXXXXX";
    folder = ::mkdtemp(tmpl.data()) ? tmpl : "/tmp";
    capture = folder + "/20260101-120000.jpg";
    missing = folder + "/20260101-120001.jpg";
    const auto bytes = zol::bench::captureLikeJpeg(1920, 1080, 1);
    for (const auto& p : {capture, missing}) {
      std::ofstream(p, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    stamp = zol::fileStampOf(capture).value_or(zol::FileStamp{});
    cache = zol::ThumbnailCache(folder + "/cache/thumbnails");
    zol::Bitmap24 out;
    std::string error;
    if (zol::decodeJpegFile(capture, out, error)) {
      scaled =
          zol::imageFromBitmap(out).scaled(240, 135, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    cache.store(capture, stamp, scaled);
  }
  ~Setup() {
    if (folder == "/tmp") return;
    ::nftw(
        folder.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_ThumbnailDecode1080p(benchmark::State& state) {
  const std::string& path = setup().capture;
  for (auto _ : state) {
    zol::Bitmap24 out;
    zol::JpegDecodeInfo info;
    std::string error;
    if (!zol::decodeJpegThumbnail(path, out, info, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ThumbnailDecode1080p)->Unit(benchmark::kMicrosecond);

void BM_CacheFindValidEntry(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    auto found = s.cache.find(s.capture, s.stamp);
    if (!found) state.SkipWithError("no entry");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_CacheFindValidEntry)->Unit(benchmark::kMicrosecond);

void BM_CacheFindNoEntry(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    auto found = s.cache.find(s.missing, s.stamp);
    bool failed = s.cache.knownFailure(s.missing, s.stamp);
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(failed);
  }
}
BENCHMARK(BM_CacheFindNoEntry)->Unit(benchmark::kMicrosecond);

void BM_CacheStoreEntry(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) s.cache.store(s.capture, s.stamp, s.scaled);
}
BENCHMARK(BM_CacheStoreEntry)->Unit(benchmark::kMicrosecond);

}  // namespace
