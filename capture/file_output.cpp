#include "capture/file_output.h"

#include <sys/stat.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/error_text.h"
#include "base/file_write.h"
#include "base/step_log.h"
#include "capture/bmp_writer.h"
#include "capture/jpeg_writer.h"

namespace zol {

const char* fileExtension(int filekind) {
  switch (filekind) {
    case 0:
      return ".jpg";
    case 1:
      return ".bmp";
    case 2:
      return ".pdf";
    default:
      return nullptr;
  }
}

std::optional<FileFormat> fileFormat(const CaptureSettings& settings, const FileWriters& writers) {
  if (settings.printfile != 1) return std::nullopt;
  const char* ext = fileExtension(settings.filekind);
  if (!ext) return std::nullopt;
  switch (settings.filekind) {
    case 0:
      return FileFormat{ext, writers.jpegBytes, nullptr};
    case 1:
      return FileFormat{ext, writers.bmpBytes, nullptr};
    default:
      return FileFormat{ext, nullptr, writers.pdf};
  }
}

FileWriters coreFileWriters() {
  FileWriters w;
  w.jpegBytes = [](const Bitmap24& b) { return encodeJpeg(b); };
  w.bmpBytes = [](const Bitmap24& b) { return encodeBmp(b); };
  return w;
}

void runFileOutput(const Bitmap24& capture, const std::string& captureName,
                   const std::string& saveFolder, const FileFormat& format, Preview& preview) {
  const std::string ext = format.extension;
  const auto pathOf = [&](int number) {
    return saveFolder + numberedCaptureName(captureName, number) + ext;
  };
  // The first number whose name is free, so the preview shows the name the file gets. Anything
  // in the way counts, a dangling link too; a name taken while the file is written moves the
  // capture on to the next number (the writer never replaces a file).
  int number = 1;
  std::string path = pathOf(number);
  struct stat taken {};
  while (number < kMaxCaptureNumber && ::lstat(path.c_str(), &taken) == 0) path = pathOf(++number);

  const FileEncoder& encoder = format.encoder;
  const FileWriter& writer = format.writer;
  // The file is made, written and on the disk under a hidden name while the preview is
  // brought to the front (no window needed); it takes its name after that.
  std::future<std::unique_ptr<AtomicFile>> prepared;
  if (encoder)
    prepared = std::async(std::launch::async, [&encoder, &capture, first = path] {
      const std::vector<std::uint8_t> encoded = encoder(capture);
      markStep("encoded");
      auto file = std::make_unique<AtomicFile>(first, FileWriteMode::CreateNew);
      file->write(encoded.data(), encoded.size());
      file->finish();
      markStep("file-prepared");
      return file;
    });

  preview.setPathLine(path);
  struct HideOnExit {
    Preview& p;
    ~HideOnExit() { p.hide(); }
  } hide{preview};
  markStep("preview-shown");
  preview.bringToFront();
  std::unique_ptr<AtomicFile> file;
  if (encoder) {
    file = prepared.get();
  } else if (!writer) {
    throw UserError(errorText(error_texts::kNoWriter, path, std::string()));
  }
  for (;;) {
    try {
      if (file)
        file->commit();
      else
        writer(capture, path);
      markStep("file-written");
      return;
    } catch (const FileExistsError&) {
      if (number >= kMaxCaptureNumber) throw;
      path = pathOf(++number);
      preview.setPathLine(path);
      if (file) file->retarget(path);
    }
  }
}

}  // namespace zol
