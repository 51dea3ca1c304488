// Writing the one-page PDF of a capture whose JPEG is already made, in MB/s of file written:
// into memory (the writer alone), into a file (temporary file, fsync, rename), and a plain
// copy of the JPEG bytes for comparison; the writer should come close to the copy.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "base/bitmap24.h"
#include "capture/jpeg_writer.h"
#include "capture/pdf_file_output.h"
#include "pdf/pdf_templates.h"

namespace {

zol::Bitmap24 photoLikeCapture(int w, int h) {
  zol::Bitmap24 b(w, h);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-10, 10);
  auto clamp = [](double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double tex = 40 * std::sin(x / 7.0) * std::cos(y / 11.0);
      b.setPixel(x, y, clamp(60 + 140.0 * x / w + tex + noise(rng)),
                 clamp(90 + 100.0 * y / h + noise(rng)), clamp(120 + tex + noise(rng)));
    }
  return b;
}

std::shared_ptr<const zol::pdf::TJpegGraphic> jpeg(int w, int h) {
  static const auto j1080 =
      std::make_shared<const zol::pdf::TJpegGraphic>(zol::encodeJpeg(photoLikeCapture(1920, 1080)));
  static const auto j2160 =
      std::make_shared<const zol::pdf::TJpegGraphic>(zol::encodeJpeg(photoLikeCapture(3840, 2160)));
  return w == 1920 && h == 1080 ? j1080 : j2160;
}

void prepare(zol::pdf::TF_PDF& f, int w, int h) {
  const zol::PdfPictureItemSize size = zol::pdfPictureItemSize(w, h);
  zol::pdf::TPRJpegImage& item = size.landscape ? f.PRJpegLand : f.PRJpegPort;
  item.SetPicture(jpeg(w, h));
  item.SetWidth(size.width);
  item.SetHeight(size.height);
}

void BM_PdfWriteToMemory(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  zol::pdf::TF_PDF f;
  prepare(f, w, h);
  zol::pdf::TMemoryStream out;
  for (auto _ : state) {
    f.PReport1.BeginDoc();
    f.PReport1.Print(f.PRPageLand);
    f.PReport1.EndDoc(out);  // rewinds: the buffer's capacity is reused
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(out.Size()));
  state.counters["file_bytes"] = static_cast<double>(out.Size());
}
BENCHMARK(BM_PdfWriteToMemory)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);

void BM_PdfWriteFile(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  zol::pdf::TF_PDF f;
  prepare(f, w, h);
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zol-pdf-bench-" +
                           std::to_string(::getpid()) + ".pdf";
  f.PReport1.SetFileName(path);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    f.PReport1.BeginDoc();
    f.PReport1.Print(f.PRPageLand);
    f.PReport1.EndDoc();
    state.PauseTiming();
    if (bytes == 0) {
      zol::pdf::TMemoryStream probe;
      f.PReport1.BeginDoc();
      f.PReport1.Print(f.PRPageLand);
      f.PReport1.EndDoc(probe);
      bytes = static_cast<std::int64_t>(probe.Size());
    }
    state.ResumeTiming();
  }
  ::unlink(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_PdfWriteFile)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The floor: copying the JPEG bytes once into a reused buffer.
void BM_CopyJpegBytes(benchmark::State& state) {
  const auto j = jpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  zol::pdf::TMemoryStream out;
  for (auto _ : state) {
    out.Rewind();
    out.Write(j->Bytes().data(), j->Bytes().size());
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(j->Bytes().size()));
}
BENCHMARK(BM_CopyJpegBytes)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

}  // namespace
