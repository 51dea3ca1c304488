// JPEG and BMP encoding of photo-like captures, in megapixels per second.
// With ZOL_BENCH_PPM_DIR set, the same pixels are also written there as PPM files
// (photo-1920x1080.ppm, photo-3840x2160.ppm) for comparison with other encoders.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "base/bitmap24.h"
#include "capture/bmp_writer.h"
#include "capture/jpeg_writer.h"

namespace {

// Smooth gradients, texture and noise: the DCT has real work to do, unlike a flat colour.
zol::Bitmap24 photoLike(int w, int h) {
  zol::Bitmap24 b(w, h);
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
      const double tex =
          40 * std::sin(x / 7.0) * std::cos(y / 11.0) + 30 * std::sin((x + 2 * y) / 97.0);
      auto clamp = [](double v) {
        return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      };
      b.setPixel(x, y, clamp(60 + 140 * fx + tex + noise(rng)),
                 clamp(90 + 100 * fy + tex / 2 + noise(rng)),
                 clamp(120 + 80 * std::sin(6 * fx * fy) + noise(rng)));
    }
  }
  return b;
}

const zol::Bitmap24& picture(int w, int /*h*/) {
  static const zol::Bitmap24 p1080 = photoLike(1920, 1080);
  static const zol::Bitmap24 p2160 = photoLike(3840, 2160);
  return w == 1920 ? p1080 : p2160;
}

void dumpPpmIfAsked() {
  const char* dir = std::getenv("ZOL_BENCH_PPM_DIR");
  if (!dir) return;
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    const auto& b = picture(w, h);
    std::ofstream out(
        std::string(dir) + "/photo-" + std::to_string(w) + "x" + std::to_string(h) + ".ppm",
        std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = b.row(y) + 3 * x;
        const char rgb[3] = {static_cast<char>(p[2]), static_cast<char>(p[1]),
                             static_cast<char>(p[0])};
        out.write(rgb, 3);
      }
  }
}
const int dumped = (dumpPpmIfAsked(), 0);

void setRate(benchmark::State& state, int w, int h) {
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(w) * h / 1e6 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_Jpeg(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& b = picture(w, h);
  for (auto _ : state) benchmark::DoNotOptimize(zol::encodeJpeg(b));
  setRate(state, w, h);
}

void BM_Bmp(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto& b = picture(w, h);
  for (auto _ : state) benchmark::DoNotOptimize(zol::encodeBmp(b));
  setRate(state, w, h);
}

}  // namespace

BENCHMARK(BM_Jpeg)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bmp)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
