#include "pdf/pdf_images.h"

#include "pdf/pdf_registry.h"

namespace zol::pdf {

void AddRgbImageAttributes(TPdfDictionary& a, std::int32_t width, std::int32_t height) {
  a.AddNameItem(u"Type", u"XObject");
  a.AddNameItem(u"Subtype", u"Image");
  a.AddNameItem(u"ColorSpace", u"DeviceRGB");
  a.AddNumberItem(u"Width", width);
  a.AddNumberItem(u"Height", height);
  a.AddNumberItem(u"BitsPerComponent", 8);
}

std::unique_ptr<TPdfImage> TPdfImageCreator::CreateImage(const TGraphic&) { return nullptr; }

std::unique_ptr<TPdfImage> TPdfBitmapImage::CreateImage(const TGraphic& image) {
  const auto* bitmap = dynamic_cast<const TBitmapGraphic*>(&image);
  if (!bitmap) throw EPdfInvalidImageFormat("only bitmap image is allowed.");
  auto result = std::make_unique<TPdfImage>();
  bitmap->SaveToStream(result->Stream());
  AddRgbImageAttributes(*result->Attributes(), bitmap->Width(), bitmap->Height());
  return result;
}

std::unique_ptr<TPdfImage> CreatePdfImage(const TGraphic& image,
                                          const std::string& imageClassName) {
  const ImageCreatorFactory factory = TPdfRegistry::Instance().FindImageCreator(imageClassName);
  if (!factory) throw Exception("AddImage --InvalidImageClassName:" + imageClassName);
  std::unique_ptr<TPdfImageCreator> creator = factory();
  return creator->CreateImage(image);
}

}  // namespace zol::pdf
