#include "capture/file_output.h"

#include <sys/stat.h>

#include <functional>
#include <future>
#include <memory>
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

FileWriters coreFileWriters() {
  FileWriters w;
  w.jpeg = [](const Bitmap24& b, const std::string& p) {
    writeJpegFile(b, p, FileWriteMode::CreateNew);
  };
  w.bmp = [](const Bitmap24& b, const std::string& p) {
    writeBmpFile(b, p, FileWriteMode::CreateNew);
  };
  w.jpegBytes = [](const Bitmap24& b) { return encodeJpeg(b); };
  w.bmpBytes = [](const Bitmap24& b) { return encodeBmp(b); };
  return w;
}

void runFileOutput(const Bitmap24& capture, const std::string& captureName,
                   const std::string& saveFolder, int filekind, Preview& preview,
                   const FileWriters& writers) {
  const char* ext = fileExtension(filekind);
  if (!ext) return;
  const FileWriter& writer = filekind == 0   ? writers.jpeg
                             : filekind == 1 ? writers.bmp
                                             : writers.pdf;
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

  static const FileEncoder kNoEncoder;
  const FileEncoder& encoder = filekind == 0   ? writers.jpegBytes
                               : filekind == 1 ? writers.bmpBytes
                                               : kNoEncoder;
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
  preview.show();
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
