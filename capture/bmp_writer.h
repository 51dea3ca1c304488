#pragma once
// Windows BMP, 24 bits per pixel, 54-byte header, bottom-up rows padded to 4 bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "base/bitmap24.h"

namespace zol {

std::vector<std::uint8_t> encodeBmp(const Bitmap24& picture);
void writeBmpFile(const Bitmap24& picture, const std::string& path);

}  // namespace zol
