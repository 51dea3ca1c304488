#include "pdf/pdf_fonts.h"

namespace zol::pdf {

namespace {
// Entries shared by all standard fonts, in writing order.
struct NameEntry {
  const char16_t* key;
  const char16_t* value;
};
struct NumberEntry {
  const char16_t* key;
  int value;
};
constexpr NameEntry kNameEntries[] = {
    {u"Type", u"Font"}, {u"Subtype", u"Type1"}, {u"Encoding", u"WinAnsiEncoding"}};
constexpr NumberEntry kNumberEntries[] = {{u"FirstChar", 32}, {u"LastChar", 255}};
}  // namespace

void TPdfType1Font::CreateStandardDictionary(std::u16string_view baseFont,
                                             const std::uint16_t* widths224) {
  TPdfDictionary* dict = FXref->Add(std::make_unique<TPdfDictionary>(FXref));
  for (const NameEntry& e : kNameEntries) dict->AddNameItem(e.key, e.value);
  for (const NumberEntry& e : kNumberEntries) dict->AddNumberItem(e.key, e.value);
  dict->AddNameItem(u"BaseFont", baseFont);
  auto widths = std::make_unique<TPdfArray>(FXref);
  for (int i = 0; i < 224; ++i) widths->AddItem(std::make_unique<TPdfNumber>(widths224[i]));
  dict->AddInternalItem(u"Widths", std::move(widths));
  SetData(dict);
}

void TPdfType1Font::SetData(TPdfDictionary* value) {
  TPdfFont::SetData(value);
  const TPdfNumber* missing = value ? value->PdfNumberByName(u"MissingWidth") : nullptr;
  const auto fill = static_cast<std::uint16_t>(missing ? missing->Value() : 0);
  for (auto& w : FArray) w = fill;
  if (!value) return;
  const TPdfNumber* first = value->PdfNumberByName(u"FirstChar");
  const TPdfNumber* last = value->PdfNumberByName(u"LastChar");
  FFirstChar = static_cast<std::uint8_t>(first ? first->Value() : 0);
  FLastChar = static_cast<std::uint8_t>(last ? last->Value() : 0);
  if (const TPdfArray* widths = value->PdfArrayByName(u"Widths")) {
    for (int i = 0; i < widths->ItemCount() && FFirstChar + i < 256; ++i)
      if (const auto* n = dynamic_cast<const TPdfNumber*>(widths->GetItems(i)))
        FArray[FFirstChar + i] = static_cast<std::uint16_t>(n->Value());
  }
}

int TPdfType1Font::GetCharWidth(std::string_view text, int pos) const {
  if (pos < 1 || pos > static_cast<int>(text.size())) return 0;
  return FArray[static_cast<unsigned char>(text[pos - 1])];
}

}  // namespace zol::pdf
