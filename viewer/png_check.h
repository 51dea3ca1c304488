#pragma once
// A quick look at the chunk structure of a PNG file (also of the PNG pictures an icon file
// may hold) before it goes to the decoder. libpng takes a buffer of the size a chunk claims
// before it reads the chunk: a damaged file of a few hundred bytes whose chunk claims 1.7 GB
// would make every look at it take that much memory. Such a file is refused instead.

#include <cstddef>

namespace zol {

// False when a chunk of the PNG data claims more bytes than follow it (or more than the
// format allows). Data that is not PNG at all is left to the decoder (true).
bool pngChunksFit(const unsigned char* data, std::size_t size);

// The same for every PNG picture inside an icon file's data.
bool iconPngChunksFit(const unsigned char* data, std::size_t size);

}  // namespace zol
