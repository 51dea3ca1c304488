#pragma once
// Windows BMP, 24 bits per pixel, 54-byte header, bottom-up rows padded to 4 bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "base/bitmap24.h"
#include "base/file_write.h"

namespace zol {

std::vector<std::uint8_t> encodeBmp(const Bitmap24& picture);
// Written whole or not at all (base/file_write.h); `mode` says whether a file of the name is replaced.
void writeBmpFile(const Bitmap24& picture, const std::string& path,
                  FileWriteMode mode = FileWriteMode::Replace);

}  // namespace zol
