#pragma once
// The PDF branch of file output: the capture as a JPEG on one page of A4 proportions,
// portrait for a picture taller than wide, landscape otherwise.

#include <string>

#include "base/bitmap24.h"
#include "base/file_write.h"

namespace zol {

namespace pdf {
class TF_PDF;
}

// Size of the picture item: it fills the template's layout panel (536 x 785 portrait,
// 785 x 536 landscape) in one dimension and keeps the picture's aspect ratio. The second
// dimension is computed in 32-bit integer arithmetic (product, then division discarding
// the remainder); the thresholds 536/785 and 785/536 are compared in floating point.
struct PdfPictureItemSize {
  bool landscape;
  int width;
  int height;
};
// Throws std::invalid_argument when a side is below 1.
PdfPictureItemSize pdfPictureItemSize(int width, int height);

// Compresses the capture to JPEG (quality 80), puts it into the picture item of the
// portrait or landscape template, sizes the item and has the report write the file at
// `path`. The file is written under a temporary name and renamed into place, so a failure
// leaves no partial file and keeps an older file of that name; `mode` says whether such a file
// is replaced (base/file_write.h). Errors throw UserError (base/error_text.h): the file's own
// texts as they come, the PDF writer's under a statement.
void writePdfCapture(const Bitmap24& capture, const std::string& path, pdf::TF_PDF& templates,
                     FileWriteMode mode = FileWriteMode::Replace);

}  // namespace zol
