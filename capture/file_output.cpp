#include "capture/file_output.h"

#include <stdexcept>

#include "base/error_text.h"
#include "capture/bmp_writer.h"
#include "capture/jpeg_writer.h"

namespace zol {

const char* fileExtension(int filekind) {
  switch (filekind) {
    case 0: return ".jpg";
    case 1: return ".bmp";
    case 2: return ".pdf";
    default: return nullptr;
  }
}

FileWriters coreFileWriters() {
  FileWriters w;
  w.jpeg = [](const Bitmap24& b, const std::string& p) { writeJpegFile(b, p); };
  w.bmp = [](const Bitmap24& b, const std::string& p) { writeBmpFile(b, p); };
  return w;
}

void runFileOutput(const Bitmap24& capture, const std::string& captureName,
                   const std::string& saveFolder, int filekind, Preview& preview,
                   const FileWriters& writers) {
  const char* ext = fileExtension(filekind);
  if (!ext) return;
  const std::string path = saveFolder + captureName + ext;
  const FileWriter& writer = filekind == 0 ? writers.jpeg : filekind == 1 ? writers.bmp : writers.pdf;

  preview.setPathLine(path);
  struct HideOnExit {
    Preview& p;
    ~HideOnExit() { p.hide(); }
  } hide{preview};
  preview.show();
  preview.bringToFront();
  if (!writer) throw UserError(errorText(error_texts::kNoWriter, path, std::string()));
  writer(capture, path);
}

}  // namespace zol
