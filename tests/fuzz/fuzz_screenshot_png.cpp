// Bytes as a screenshot service's PNG file through the capture's decoder, with a scratch
// buffer kept from the previous input as the program keeps it. A decoded picture has the
// size its header gives; anything else is refused or handed to the general reader.

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "platform/picture/png_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> scratch;
  const zol::PngDecode got = zol::decodeScreenshotPng(data, size, scratch);
  if (got.result == zol::PngDecode::Result::Done) {
    FUZZ_CHECK(size >= 24, "a decoded picture has a header");
    const auto side = [data](int at) {
      return static_cast<int>(static_cast<std::uint32_t>(data[at]) << 24 | data[at + 1] << 16 |
                              data[at + 2] << 8 | data[at + 3]);
    };
    FUZZ_CHECK(got.picture.width() == side(16) && got.picture.height() == side(20), "picture size");
  } else if (got.result == zol::PngDecode::Result::Broken) {
    FUZZ_CHECK(!got.why.empty(), "a refused file says why");
  }
  return 0;
}
