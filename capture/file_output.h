#pragma once
// File output: the capture written into the save folder as capture name + extension, with the
// preview showing the picture and the path while the file is written. A file already there is
// never replaced: the capture takes the next free numbered name (capture_name.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/bitmap24.h"
#include "capture/capture_name.h"
#include "capture/capture_settings.h"
#include "capture/preview.h"

namespace zol {

// Writes `capture` to a new file `path`; errors are thrown, FileExistsError (base/file_write.h)
// when a file of the name is there.
using FileWriter = std::function<void(const Bitmap24& capture, const std::string& path)>;

// Makes the bytes of a file from `capture`; errors are thrown.
using FileEncoder = std::function<std::vector<std::uint8_t>(const Bitmap24& capture)>;

// How each file kind is made. JPEG and BMP bytes are made on a thread of their own while the
// preview is brought to the front, and written to a new file once they are ready; the PDF
// writer writes its file itself.
struct FileWriters {
  FileWriter pdf;         // filekind 2
  FileEncoder jpegBytes;  // filekind 0
  FileEncoder bmpBytes;   // filekind 1
};

// The file a capture becomes: its extension and what makes it (an encoder, or else a writer;
// neither when the program has none for the kind).
struct FileFormat {
  const char* extension;  // ".jpg", ".bmp" or ".pdf"
  FileEncoder encoder;
  FileWriter writer;
};

// ".jpg", ".bmp", ".pdf" for filekind 0, 1, 2; nullptr for any other value.
const char* fileExtension(int filekind);

// Whether and how a capture is written, decided here alone: with printfile exactly 1 and a
// filekind 0..2, the file of that kind. Nothing (no file) for any other printfile, which
// prints, and for any other filekind, which neither prints nor writes.
std::optional<FileFormat> fileFormat(const CaptureSettings& settings, const FileWriters& writers);

// The JPEG and BMP encoders of the core; the PDF writer is left empty.
FileWriters coreFileWriters();

// Writes the capture as `format` says, the preview already on the screen with the picture
// (the capture job shows it). The file's name is the first free one of
// numberedCaptureName(captureName, 1, 2, ...) + extension (up to kMaxCaptureNumber); the preview
// shows the path, is brought to the front, the file is written and the preview is hidden again,
// also when the write throws (the error is passed on). `capture` must stay unchanged until the
// call returns (an encoder reads it meanwhile).
void runFileOutput(const Bitmap24& capture, const std::string& captureName,
                   const std::string& saveFolder, const FileFormat& format, Preview& preview);

}  // namespace zol
