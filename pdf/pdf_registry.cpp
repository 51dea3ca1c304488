#include "pdf/pdf_registry.h"

#include "pdf/pdf_fonts.h"
#include "pdf/pdf_images.h"
#include "pdf/pdf_jpeg_image.h"

namespace zol::pdf {

namespace {
template <class Font>
std::unique_ptr<TPdfFont> MakeFont(TPdfXref* xref, const std::string& name) {
  return std::make_unique<Font>(xref, name);
}
template <class Creator>
std::unique_ptr<TPdfImageCreator> MakeCreator() {
  return std::make_unique<Creator>();
}
}  // namespace

TPdfRegistry::TPdfRegistry()
    : FFonts{
          {"FixedWidth", MakeFont<TPdfFixedWidth>},
          {"FixedWidth-Bold", MakeFont<TPdfFixedWidthBold>},
          {"FixedWidth-BoldItalic", MakeFont<TPdfFixedWidthBoldItalic>},
          {"FixedWidth-Italic", MakeFont<TPdfFixedWidthItalic>},
          {"Arial", MakeFont<TPdfArial>},
          {"Arial-Bold", MakeFont<TPdfArialBold>},
          {"Arial-BoldItalic", MakeFont<TPdfArialBoldItalic>},
          {"Arial-Italic", MakeFont<TPdfArialItalic>},
          {"Times-Roman", MakeFont<TPdfTimesRoman>},
          {"Times-Bold", MakeFont<TPdfTimesBold>},
          {"Times-Italic", MakeFont<TPdfTimesItalic>},
          {"Times-BoldItalic", MakeFont<TPdfTimesBoldItalic>},
      },
      FImageCreators{
          {"Pdf-Jpeg", MakeCreator<TPdfJpegImage>},
          {"Pdf-Bitmap", MakeCreator<TPdfBitmapImage>},
      } {}

const TPdfRegistry& TPdfRegistry::Instance() {
  static const TPdfRegistry registry;  // filled once, thread-safe, read-only afterwards
  return registry;
}

FontFactory TPdfRegistry::FindFont(const std::string& name) const {
  for (const auto& [n, f] : FFonts)
    if (n == name) return f;
  return nullptr;
}

ImageCreatorFactory TPdfRegistry::FindImageCreator(const std::string& name) const {
  for (const auto& [n, f] : FImageCreators)
    if (n == name) return f;
  return nullptr;
}

std::vector<std::string> TPdfRegistry::FontNames() const {
  std::vector<std::string> names;
  for (const auto& e : FFonts) names.push_back(e.first);
  return names;
}

}  // namespace zol::pdf
