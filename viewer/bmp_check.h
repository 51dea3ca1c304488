#pragma once
// A quick look at a BMP file's headers: are all the pixel rows its header promises really
// in the file? Qt's reader fills the missing rows of a truncated file with black, and a header
// claiming a huge picture with no data behind it is better refused before decoding.

#include <cstddef>

namespace zol {

// False when the data is too short for the headers, or when an uncompressed picture's rows
// end before the file does. Compressed pictures (RLE) are left to the decoder.
bool bmpPixelDataComplete(const unsigned char* data, std::size_t size);

}  // namespace zol
