#pragma once
// The PNG files desktop screenshot services write (8-bit RGB or RGBA, not interlaced),
// decoded straight into a capture bitmap. Whole-buffer inflation and our own row filters:
// several times faster than a streaming reader on the long runs of a desktop picture. And
// the PNG files the clipboard serves, made the same quick way. No Qt in this header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bitmap24.h"

namespace zol {

// What decodeScreenshotPng makes of a file.
struct PngDecode {
  enum class Result {
    Done,         // `picture` holds it
    Unsupported,  // a valid PNG of another kind (palette, 16-bit, grey, interlaced): ask a
                  // general reader
    Broken,       // not a PNG, or damaged; `why` says where
  };
  Result result = Result::Broken;
  Bitmap24 picture;
  std::string why;
};

// Decodes `data`. Pixels with alpha are laid over white. `scratch` holds the inflated rows
// (about 4 bytes per pixel); the caller may keep it between calls so its pages stay mapped.
PngDecode decodeScreenshotPng(const std::uint8_t* data, std::size_t size,
                              std::vector<std::uint8_t>& scratch);

// `picture` as a PNG file (8-bit RGB, not interlaced) made for speed rather than size: each
// row with the Sub filter, deflated with run-length matches only. After the filter, flat
// screen areas are runs of zeros and shrink to almost nothing. Empty when the compressor
// fails.
std::vector<std::uint8_t> encodeScreenshotPng(const Bitmap24& picture);

}  // namespace zol
