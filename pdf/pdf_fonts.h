#pragma once
// The twelve standard Type 1 fonts. Each writes a small dictionary (Type, Subtype,
// Encoding, FirstChar, LastChar, BaseFont, and the resource Name the document gives it);
// its width table is kept as an internal entry for text measurement and never written.

#include <cstdint>
#include <memory>
#include <string>

#include "pdf/pdf_doc.h"

namespace zol::pdf {

// Metrics for 8-bit codes, read from the wrapped dictionary's FirstChar, LastChar,
// Widths and MissingWidth.
class TPdfType1Font : public TPdfFont {
 public:
  using TPdfFont::TPdfFont;
  void SetData(TPdfDictionary* value) override;
  int GetCharWidth(std::string_view text, int pos) const override;
  int FirstChar() const { return FFirstChar; }
  int LastChar() const { return FLastChar; }

 protected:
  // Creates and numbers the standard dictionary with the given BaseFont and the widths of
  // codes 32 to 255.
  void CreateStandardDictionary(std::u16string_view baseFont, const std::uint16_t* widths224);
  std::uint8_t FFirstChar = 0;
  std::uint8_t FLastChar = 0;
  std::uint16_t FArray[256] = {};
};

namespace metrics {
// Oblique cuts have the widths of their upright font; every Courier cut has Courier's.
extern const std::uint16_t kCourier[224], kHelvetica[224], kHelveticaBold[224], kTimesRoman[224],
    kTimesBold[224], kTimesItalic[224], kTimesBoldItalic[224];
}  // namespace metrics

#define ZOL_PDF_STANDARD_FONT(ClassName, BaseFont, Widths)                               \
  class ClassName : public TPdfType1Font {                                               \
   public:                                                                               \
    ClassName(TPdfXref* xref, std::string name) : TPdfType1Font(xref, std::move(name)) { \
      CreateStandardDictionary(BaseFont, Widths);                                        \
    }                                                                                    \
  };

ZOL_PDF_STANDARD_FONT(TPdfFixedWidth, u"Courier", metrics::kCourier)
ZOL_PDF_STANDARD_FONT(TPdfFixedWidthBold, u"Courier-Bold", metrics::kCourier)
ZOL_PDF_STANDARD_FONT(TPdfFixedWidthBoldItalic, u"Courier-BoldOblique", metrics::kCourier)
ZOL_PDF_STANDARD_FONT(TPdfFixedWidthItalic, u"Courier-Oblique", metrics::kCourier)
ZOL_PDF_STANDARD_FONT(TPdfArial, u"Helvetica", metrics::kHelvetica)
ZOL_PDF_STANDARD_FONT(TPdfArialBold, u"Helvetica-Bold", metrics::kHelveticaBold)
ZOL_PDF_STANDARD_FONT(TPdfArialBoldItalic, u"Helvetica-BoldOblique", metrics::kHelveticaBold)
ZOL_PDF_STANDARD_FONT(TPdfArialItalic, u"Helvetica-Oblique", metrics::kHelvetica)
ZOL_PDF_STANDARD_FONT(TPdfTimesRoman, u"Times-Roman", metrics::kTimesRoman)
ZOL_PDF_STANDARD_FONT(TPdfTimesBold, u"Times-Bold", metrics::kTimesBold)
ZOL_PDF_STANDARD_FONT(TPdfTimesItalic, u"Times-Italic", metrics::kTimesItalic)
ZOL_PDF_STANDARD_FONT(TPdfTimesBoldItalic, u"Times-BoldItalic", metrics::kTimesBoldItalic)

#undef ZOL_PDF_STANDARD_FONT

}  // namespace zol::pdf
