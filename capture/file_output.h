#pragma once
// File output: the capture written into the save folder as capture name + extension, with the
// preview showing the picture and the path while the file is written. A file already there is
// never replaced: the capture takes the next free numbered name (capture_name.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/bitmap24.h"
#include "capture/capture_name.h"
#include "capture/preview.h"

namespace zol {

// Writes `capture` to a new file `path`; errors are thrown, FileExistsError (base/file_write.h)
// when a file of the name is there.
using FileWriter = std::function<void(const Bitmap24& capture, const std::string& path)>;

// Makes the bytes of a file from `capture`; errors are thrown.
using FileEncoder = std::function<std::vector<std::uint8_t>(const Bitmap24& capture)>;

struct FileWriters {
  FileWriter jpeg;  // filekind 0
  FileWriter bmp;   // filekind 1
  FileWriter pdf;   // filekind 2
  // Where set, the kind's bytes are made on a thread of their own while the preview is
  // brought to the front, and written to a new file once they are ready; its writer is unused.
  FileEncoder jpegBytes;
  FileEncoder bmpBytes;
};

// ".jpg", ".bmp", ".pdf" for filekind 0, 1, 2; nullptr for any other value.
const char* fileExtension(int filekind);

// The JPEG and BMP writers and encoders of the core, which never replace a file; the PDF
// writer is left empty.
FileWriters coreFileWriters();

// For a filekind outside 0..2 nothing is written and the preview is not shown. Otherwise the
// file's name is the first free one of numberedCaptureName(captureName, 1, 2, ...) + extension
// (up to kMaxCaptureNumber), the preview shows the path, is brought to the front, the file is
// written and the preview is hidden again, also when the write throws (the error is passed on).
// `capture` must stay unchanged until the call returns (an encoder reads it meanwhile).
void runFileOutput(const Bitmap24& capture, const std::string& captureName,
                   const std::string& saveFolder, int filekind, Preview& preview,
                   const FileWriters& writers);

}  // namespace zol
