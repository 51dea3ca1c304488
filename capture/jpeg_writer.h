#pragma once
// JPEG through libjpeg: library defaults, quality 80 (baseline), float DCT, standard Huffman
// tables, JFIF 1.01, 4:2:0. Errors throw std::runtime_error with a clear message.

#include <cstdint>
#include <string>
#include <vector>

#include "base/bitmap24.h"
#include "base/file_write.h"

namespace zol {

std::vector<std::uint8_t> encodeJpeg(const Bitmap24& picture);
// Written whole or not at all (base/file_write.h); `mode` says whether a file of the name is replaced.
void writeJpegFile(const Bitmap24& picture, const std::string& path,
                   FileWriteMode mode = FileWriteMode::Replace);

}  // namespace zol
