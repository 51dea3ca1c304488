// Prints one generated picture through print output on the current printer, as a capture would.
//   print_probe WIDTH HEIGHT [half] [name=CAPTURENAME]
// The picture is mid grey with a black top-left quarter, so a render of the page shows where
// the picture's top-left corner went. Prints "printed MS" (milliseconds from the call of print
// output to its return, the page handed to the spooler) or "error MESSAGE" with exit code 2.

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "capture/print_output.h"
#include "platform/printer.h"

namespace {

class NoPreview final : public zol::Preview {
 public:
  void setPicture(const zol::Bitmap24&) override {}
  void setPathLine(const std::string&) override {}
  void show() override {}
  void bringToFront() override {}
  void hide() override {}
};

zol::Bitmap24 markedPicture(int width, int height) {
  zol::Bitmap24 picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t v = (x < width / 4 && y < height / 4) ? 0 : 128;
      picture.setPixel(x, y, v, v, v);
    }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: print_probe WIDTH HEIGHT [half] [name=CAPTURENAME]\n");
    return 1;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  bool half = false;
  std::string name = "20000101-000000";
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "half") == 0) half = true;
    if (std::strncmp(argv[i], "name=", 5) == 0) name = argv[i] + 5;
  }
  try {
    const zol::Bitmap24 picture = markedPicture(width, height);
    NoPreview preview;
    const auto start = std::chrono::steady_clock::now();
    zol::runPrintOutput(picture, name, half, zol::systemPrinter(), preview);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("printed %.1f\n", took.count());
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
    return 2;
  }
  return 0;
}
