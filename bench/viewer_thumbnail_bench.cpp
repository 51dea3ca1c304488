// Cost of one thumbnail of a 1920 x 1080 capture: decoded scaled by libjpeg and averaged down,
// against a full-size decode of the same file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>

#include "bench/viewer_capture_files.h"
#include "viewer/jpeg_reader.h"

namespace {

const std::string& captureFile() {
  static const std::string path = [] {
    const std::string p = "/tmp/zol-viewer-bench-" + std::to_string(::getpid()) + ".jpg";
    const auto bytes = zol::bench::captureLikeJpeg(1920, 1080, 1);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::atexit(
        [] { ::unlink(("/tmp/zol-viewer-bench-" + std::to_string(::getpid()) + ".jpg").c_str()); });
    return p;
  }();
  return path;
}

void BM_ViewerJpegThumbnail1080p(benchmark::State& state) {
  const std::string& path = captureFile();
  for (auto _ : state) {
    zol::Bitmap24 out;
    zol::JpegDecodeInfo info;
    std::string error;
    if (!zol::decodeJpegThumbnail(path, out, info, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ViewerJpegThumbnail1080p)->Unit(benchmark::kMillisecond);

void BM_ViewerJpegFullDecode1080p(benchmark::State& state) {
  const std::string& path = captureFile();
  for (auto _ : state) {
    zol::Bitmap24 out;
    std::string error;
    if (!zol::decodeJpegFile(path, out, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ViewerJpegFullDecode1080p)->Unit(benchmark::kMillisecond);

}  // namespace
