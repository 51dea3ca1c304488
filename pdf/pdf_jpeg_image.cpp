#include "pdf/pdf_jpeg_image.h"

namespace zol::pdf {

std::unique_ptr<TPdfImage> TPdfJpegImage::CreateImage(const TGraphic& image) {
  const auto* jpeg = dynamic_cast<const TJpegGraphic*>(&image);
  if (!jpeg) throw EPdfInvalidValue("only jpeg image is allowed.");
  // Held by a smart pointer: a failure below destroys the half-made image.
  auto result = std::make_unique<TPdfImage>();
  jpeg->SaveToStream(result->Stream());
  TPdfDictionary* a = result->Attributes();
  AddRgbImageAttributes(*a, jpeg->Width(), jpeg->Height());
  a->PdfArrayByName(u"Filter")->AddItem(std::make_unique<TPdfName>(u"DCTDecode"));
  return result;
}

}  // namespace zol::pdf
