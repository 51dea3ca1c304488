#pragma once
// File-system questions of the viewer, answered without ever blocking: a name that turns out
// to be a FIFO or a device is not a picture file and is never opened for reading.

#include <cstddef>
#include <cstdio>
#include <string>

namespace zol {

// True when the path names an existing folder (links followed).
bool directoryExists(const std::string& path);
// True when the path names an existing regular file (links followed); false for folders.
bool regularFileExists(const std::string& path);

// Opens a regular file for reading without blocking on special files. Returns nullptr and
// sets `error` when the file is missing, unreadable or not a regular file.
std::FILE* openRegularFile(const std::string& path, std::string& error);

// Reads a whole regular file of at most maxBytes bytes into `bytes`. False with `error` set
// when it cannot be read or is larger than maxBytes.
bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                     std::string& error);

}  // namespace zol
