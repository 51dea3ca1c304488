// Prints one generated picture through print output on the current printer, as a capture would.
//   print_probe WIDTH HEIGHT [half] [busy] [repeat=N] [name=CAPTURENAME]
// The picture is mid grey with a black top-left quarter, so a render of the page shows where
// the picture's top-left corner went; `busy` fills it with a colour pattern instead, harder
// to compress. For each of N prints (default 1) prints "printed MS" (milliseconds from the call
// of print output to its return, the page handed to the spooler); on an error "error MESSAGE"
// and exit code 2.

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "capture/print_output.h"
#include "platform/print/printer.h"

namespace {

class NoPreview final : public zol::Preview {
 public:
  void setPicture(const zol::Bitmap24&) override {}
  void setPathLine(const std::string&) override {}
  void show() override {}
  void bringToFront() override {}
  void hide() override {}
};

zol::Bitmap24 makePicture(int width, int height, bool busy) {
  zol::Bitmap24 picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (busy) {
        picture.setPixel(x, y, static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3),
                         static_cast<std::uint8_t>(x ^ y));
      } else {
        const std::uint8_t v = (x < width / 4 && y < height / 4) ? 0 : 128;
        picture.setPixel(x, y, v, v, v);
      }
    }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: print_probe WIDTH HEIGHT [half] [busy] [repeat=N] [name=NAME]\n");
    return 1;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  bool half = false;
  bool busy = false;
  int repeat = 1;
  std::string name = "20000101-000000";
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "half") == 0) half = true;
    if (std::strcmp(argv[i], "busy") == 0) busy = true;
    if (std::strncmp(argv[i], "repeat=", 7) == 0) repeat = std::atoi(argv[i] + 7);
    if (std::strncmp(argv[i], "name=", 5) == 0) name = argv[i] + 5;
  }
  try {
    const zol::Bitmap24 picture = makePicture(width, height, busy);
    NoPreview preview;
    for (int i = 0; i < repeat; ++i) {
      const auto start = std::chrono::steady_clock::now();
      zol::runPrintOutput(picture, name, half, zol::systemPrinter(), preview);
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      std::printf("printed %.1f\n", took.count());
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
    return 2;
  }
  return 0;
}
