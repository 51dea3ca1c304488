#pragma once
// Image creators: turn a picture into an image external object by the creator's registered
// name ("Pdf-Jpeg", "Pdf-Bitmap").

#include <memory>
#include <string>

#include "pdf/pdf_graphics.h"
#include "pdf/pdf_types.h"

namespace zol::pdf {

class EPdfInvalidImageFormat : public Exception {
 public:
  using Exception::Exception;
};

class TPdfImageCreator {
 public:
  virtual ~TPdfImageCreator() = default;
  // The image object for the picture, owned by the caller; the base makes none.
  virtual std::unique_ptr<TPdfImage> CreateImage(const TGraphic& image);
};

// Uncompressed RGB image from a bitmap picture. Registered; the page templates never use it.
class TPdfBitmapImage : public TPdfImageCreator {
 public:
  // Throws EPdfInvalidImageFormat for a picture that is not a bitmap.
  std::unique_ptr<TPdfImage> CreateImage(const TGraphic& image) override;
};

// Makes the image with the creator registered under `imageClassName`. Throws Exception
// "AddImage --InvalidImageClassName:<name>" for an unknown name.
// The entries every image of this writer carries: an 8-bit DeviceRGB image XObject of that size.
void AddRgbImageAttributes(TPdfDictionary& attributes, std::int32_t width, std::int32_t height);

std::unique_ptr<TPdfImage> CreatePdfImage(const TGraphic& image, const std::string& imageClassName);

}  // namespace zol::pdf
