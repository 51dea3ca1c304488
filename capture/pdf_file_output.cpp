#include "capture/pdf_file_output.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "base/error_text.h"
#include "base/file_write.h"
#include "capture/jpeg_writer.h"
#include "pdf/pdf_templates.h"
#include "pdf/pdf_types.h"

namespace zol {

PdfPictureItemSize pdfPictureItemSize(int width, int height) {
  if (width < 1 || height < 1) throw std::invalid_argument("picture size out of range");
  const std::int32_t w = width;
  const std::int32_t h = height;
  const double r = static_cast<double>(w) / static_cast<double>(h);
  PdfPictureItemSize s{};
  // Fills the layout panel in one dimension; at the panel's own ratio the height rule applies.
  const auto fill = [&](std::int32_t panelWidth, std::int32_t panelHeight) {
    if (r <= static_cast<double>(panelWidth) / static_cast<double>(panelHeight)) {
      s.height = panelHeight;
      s.width = static_cast<std::int32_t>(w * s.height) / h;
    } else {
      s.width = panelWidth;
      s.height = static_cast<std::int32_t>(h * s.width) / w;
    }
  };
  s.landscape = r >= 1;
  if (s.landscape)
    fill(785, 536);
  else
    fill(536, 785);
  return s;
}

namespace {

void writePdfPage(const Bitmap24& capture, const std::string& path, pdf::TF_PDF& templates,
                  FileWriteMode mode) {
  auto jpeg = std::make_shared<const pdf::TJpegGraphic>(encodeJpeg(capture));
  templates.PReport1.SetFileName(path);
  const PdfPictureItemSize size = pdfPictureItemSize(capture.width(), capture.height());
  pdf::TPRJpegImage& item = size.landscape ? templates.PRJpegLand : templates.PRJpegPort;
  pdf::TPRPage& page = size.landscape ? templates.PRPageLand : templates.PRPagePort;
  item.SetPicture(jpeg);
  item.SetWidth(size.width);
  item.SetHeight(size.height);
  templates.PReport1.BeginDoc();
  templates.PReport1.Print(page);
  AtomicFile file(path, mode);
  pdf::TFileWriteStream out(file.stream(), path);
  templates.PReport1.EndDoc(out);
  file.commit();
}

}  // namespace

void writePdfCapture(const Bitmap24& capture, const std::string& path, pdf::TF_PDF& templates,
                     FileWriteMode mode) {
  try {
    writePdfPage(capture, path, templates, mode);
  } catch (const UserError&) {
    throw;
  } catch (const std::exception& e) {
    // The PDF writer's own faults (English, for developers) come with the statement and path.
    throw UserError(errorText(error_texts::kPdfFailed, path, e.what()));
  }
}

}  // namespace zol
