#include "pdf/pdf_doc.h"

#include "pdf/pdf_registry.h"

namespace zol::pdf {

// ---------------------------------------------------------------------------------------
// Cross-reference table

TPdfXrefEntry::TPdfXrefEntry(std::unique_ptr<TPdfObject> value) : FValue(std::move(value)) {
  if (FValue) {
    FEntryType = 'n';
    FGenerationNumber = FValue->GenerationNumber();
  } else {
    FEntryType = 'f';
    FGenerationNumber = 0;
  }
}

std::string TPdfXrefEntry::AsString() const {
  std::string offset = FByteOffset < 0 ? "0" : FormatInteger(FByteOffset);
  if (offset.size() < 10) offset.insert(0, 10 - offset.size(), '0');
  std::string gen = FormatInteger(FGenerationNumber);
  if (gen.size() < 5) gen.insert(0, 5 - gen.size(), '0');
  return offset + ' ' + gen + ' ' + FEntryType;
}

TPdfXref::TPdfXref() {
  auto free = std::make_unique<TPdfXrefEntry>(nullptr);
  free->SetGenerationNumber(65535);
  FXrefEntries.push_back(std::move(free));
}

void TPdfXref::AddObject(TPdfObject* object) {
  if (!object || object->ObjectType() != otDirectObject)
    throw EPdfInvalidOperation("AddObject --wrong object type.");
  FXrefEntries.push_back(std::make_unique<TPdfXrefEntry>(std::unique_ptr<TPdfObject>(object)));
  object->SetObjectNumber(static_cast<int>(FXrefEntries.size()) - 1);
}

TPdfObject* TPdfXref::GetObject(int objectId) const {
  const TPdfXrefEntry* e = GetItem(objectId);
  return e ? e->Value() : nullptr;
}

TPdfXrefEntry* TPdfXref::GetItem(int objectId) const {
  if (objectId < 0 || objectId >= ItemCount()) return nullptr;
  return FXrefEntries[objectId].get();
}

void TPdfHeader::WriteToStream(TStream& stream) const { WriteString("%PDF-1.2 \r\n", stream); }

TPdfTrailer::TPdfTrailer(TPdfObjectMgr* objectMgr)
    : FAttributes(std::make_unique<TPdfDictionary>(objectMgr)) {
  FAttributes->AddNumberItem(u"Size", 0);
}

void TPdfTrailer::WriteToStream(TStream& stream) const {
  WriteString("trailer\r\n", stream);
  FAttributes->WriteToStream(stream);
  WriteString("\r\nstartxref\r\n" + FormatInteger(FXrefAddress) + "\r\n%%EOF\r\n", stream);
}

// ---------------------------------------------------------------------------------------
// Information and catalog

void TPdfInfo::SetText(std::u16string_view key, std::u16string_view value) {
  FData->AddItem(key, std::make_unique<TPdfText>(std::u16string(value)));
}

std::u16string TPdfInfo::Text(std::u16string_view key) const {
  const TPdfText* t = FData->PdfTextByName(key);
  return t ? t->Value() : std::u16string();
}

namespace {
const char16_t* const kPageModeNames[] = {u"UseNone", u"UseOutlines", u"UseThumbs", u"FullScreen"};
const char16_t* const kPageLayoutNames[] = {u"SinglePage", u"OneColumn", u"TwoColumnLeft",
                                            u"TwoColumnRight"};
const char16_t* const kViewerPreferenceNames[] = {u"HideToolbar", u"HideMenubar", u"HideWindowUI",
                                                  u"FitWindow", u"CenterWindow"};

void SetNameEntry(TPdfDictionary* dict, std::u16string_view key, std::u16string_view value) {
  if (TPdfName* existing = dict->PdfNameByName(key))
    existing->SetValue(std::u16string(value));
  else
    dict->AddNameItem(key, value);
}
}  // namespace

void TPdfCatalog::SetPageMode(TPdfPageMode value) {
  SetNameEntry(FData, u"PageMode", kPageModeNames[value]);
}

void TPdfCatalog::SetPageLayout(TPdfPageLayout value) {
  SetNameEntry(FData, u"PageLayout", kPageLayoutNames[value]);
}

TPdfDictionary* TPdfCatalog::ViewerPreferences(bool create) {
  TPdfDictionary* vp = FData->PdfDictionaryByName(u"ViewerPreferences");
  if (!vp && create) {
    auto d = std::make_unique<TPdfDictionary>(FData->ObjectMgr());
    vp = d.get();
    FData->AddItem(u"ViewerPreferences", std::move(d));
  }
  return vp;
}

void TPdfCatalog::SetNonFullScreenPageMode(TPdfPageMode value) {
  TPdfDictionary* vp = ViewerPreferences(true);
  if (value == pmUseNone || value == pmFullScreen)
    vp->RemoveItem(u"NonFullScreenPageMode");
  else
    SetNameEntry(vp, u"NonFullScreenPageMode", kPageModeNames[value]);
}

void TPdfCatalog::SetViewerPreference(const TPdfViewerPreferences& value) {
  TPdfDictionary* vp = ViewerPreferences(!value.empty());
  if (!vp) return;
  for (int i = vpHideToolbar; i <= vpCenterWindow; ++i) {
    const auto pref = static_cast<TPdfViewerPreference>(i);
    if (value.count(pref))
      vp->AddItem(kViewerPreferenceNames[i], std::make_unique<TPdfBoolean>(true));
    else
      vp->RemoveItem(kViewerPreferenceNames[i]);
  }
}

void TPdfCatalog::SetPages(TPdfDictionary* value) {
  if (GetTypeName(value) == u"Pages") FData->AddItem(u"Pages", value);
}

TPdfDictionary* TPdfCatalog::Pages() const { return FData->PdfDictionaryByName(u"Pages"); }

int TPdfFont::GetCharWidth(std::string_view, int) const { return 0; }

// ---------------------------------------------------------------------------------------
// Canvas attribute

void TPdfCanvasAttribute::SetWordSpace(float value) {
  if (!(value >= 0)) throw EPdfInvalidValue("SetWordSpace --invalid word space");
  FWordSpace = value;
}

void TPdfCanvasAttribute::SetCharSpace(float value) {
  if (!(value >= -30 && value <= 300)) throw EPdfInvalidValue("SetCharSpace --invalid char space");
  FCharSpace = value;
}

void TPdfCanvasAttribute::SetFontSize(float value) {
  if (!(value >= 0 && value <= 300)) throw EPdfInvalidValue("SetFontSize --invalid font size");
  FFontSize = value;
}

void TPdfCanvasAttribute::SetLeading(float value) {
  if (!(value >= 0 && value <= 300)) throw EPdfInvalidValue("SetLeading --invalid leading");
  FLeading = value;
}

void TPdfCanvasAttribute::SetHorizontalScaling(int value) {
  if (value < 10 || value > 300)
    throw EPdfInvalidValue("SetHorizontalScaling --invalid horizontal scaling");
  FHorizontalScaling = static_cast<std::uint16_t>(value);
}

// ---------------------------------------------------------------------------------------
// Canvas

void TPdfCanvas::WriteOp(std::string_view text) {
  if (FIsVirtual || !FContents) return;
  WriteString(text, FContents->Stream());
}

TPdfDictionary* TPdfCanvas::Page() const {
  if (!FPage) throw EPdfInvalidOperation("GetPage --the Page is nil");
  return FPage;
}

void TPdfCanvas::Reset() {
  FPage = nullptr;
  FContents = nullptr;
  FAttr.SetFont(nullptr);
}

void TPdfCanvas::SetPage(TPdfDictionary* page) {
  FPage = page;
  FContents = dynamic_cast<TPdfStream*>(page->ValueByName(u"Contents"));
  // Pages of this writer carry no saved text state: start from the default one.
  FAttr.SetFont(nullptr);
  SetFont("Arial", 10);
  FAttr.SetCharSpace(0);
  FAttr.SetWordSpace(0);
  FAttr.SetHorizontalScaling(100);
  FAttr.SetLeading(0);
}

TPdfDictionary* TPdfCanvas::ResourceDictionary(std::u16string_view kind) const {
  TPdfDictionary* resources = Page()->PdfDictionaryByName(u"Resources");
  return resources ? resources->PdfDictionaryByName(kind) : nullptr;
}

void TPdfCanvas::SetFont(const std::string& name, float size) {
  TPdfFont* font = FPdfDoc->GetFont(name);
  if (font == FAttr.Font() && size == FAttr.FontSize()) return;
  const TPdfName* resourceName = font->Data()->PdfNameByName(u"Name");
  const std::u16string fontName = resourceName ? resourceName->Value() : std::u16string();
  if (TPdfDictionary* fonts = ResourceDictionary(u"Font")) {
    if (!fonts->ValueByName(fontName)) fonts->AddItem(fontName, font->Data());
  }
  if (FContents) {
    std::string op = "/";
    for (char16_t c : fontName) op += static_cast<char>(c);
    SetFontAndSize(op, size);
  }
  FAttr.SetFontSize(size);
  FAttr.SetFont(font);
}

void TPdfCanvas::SetFontAndSize(std::string_view fontname, float size) {
  std::string op(fontname);
  op += ' ';
  op += FormatReal(size);
  op += " Tf\n";
  WriteOp(op);
}

void TPdfCanvas::GSave() { WriteOp("q\n"); }
void TPdfCanvas::GRestore() { WriteOp("Q\n"); }
void TPdfCanvas::Clip() { WriteOp("W\n"); }
void TPdfCanvas::NewPath() { WriteOp("n\n"); }

void TPdfCanvas::Concat(double a, double b, double c, double d, double e, double f) {
  std::string op = FormatReal(a);
  for (double v : {b, c, d, e, f}) {
    op += ' ';
    op += FormatReal(v);
  }
  op += " cm\n";
  WriteOp(op);
}

void TPdfCanvas::ExecuteXObject(std::u16string_view xObjectName) {
  std::string op = "/";
  for (char16_t ch : xObjectName) op += ch <= 0xFF ? static_cast<char>(ch) : '?';
  op += " Do\n";
  WriteOp(op);
}

void TPdfCanvas::Rectangle(double x, double y, double width, double height) {
  WriteOp(FormatReal(x) + ' ' + FormatReal(y) + ' ' + FormatReal(width) + ' ' + FormatReal(height) +
          " re\n");
}

namespace {
std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += c <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}
}  // namespace

void TPdfCanvas::DrawXObject(double x, double y, double width, double height,
                             std::u16string_view xObjectName) {
  TPdfXObject* xobject = FPdfDoc->GetXObject(xObjectName);
  if (!xobject) throw EPdfInvalidValue("DrawXObject --XObject not found: " + Narrow(xObjectName));
  if (TPdfDictionary* xobjects = ResourceDictionary(u"XObject"))
    if (!xobjects->ValueByName(xObjectName)) xobjects->AddItem(xObjectName, xobject);
  GSave();
  Concat(width, 0, 0, height, x, y);
  ExecuteXObject(xobject->Attributes()->PdfNameByName(u"Name")->Value());
  GRestore();
}

void TPdfCanvas::DrawXObjectEx(double x, double y, double width, double height, double clipX,
                               double clipY, double clipWidth, double clipHeight,
                               std::u16string_view xObjectName) {
  TPdfXObject* xobject = FPdfDoc->GetXObject(xObjectName);
  if (!xobject) throw EPdfInvalidValue("DrawXObjectEx --XObject not found: " + Narrow(xObjectName));
  if (TPdfDictionary* xobjects = ResourceDictionary(u"XObject"))
    if (!xobjects->ValueByName(xObjectName)) xobjects->AddItem(xObjectName, xobject);
  GSave();
  Rectangle(clipX, clipY, clipWidth, clipHeight);
  Clip();
  NewPath();
  Concat(width, 0, 0, height, x, y);
  ExecuteXObject(xobject->Attributes()->PdfNameByName(u"Name")->Value());
  GRestore();
}

int TPdfCanvas::MediaBoxItem(int index, int fallback) const {
  const TPdfArray* box = Page()->PdfArrayByName(u"MediaBox");
  if (!box) return fallback;
  const auto* n = dynamic_cast<const TPdfNumber*>(box->GetItems(index));
  return n ? n->Value() : fallback;
}

void TPdfCanvas::SetMediaBoxItem(int index, int value, const char* op) {
  const TPdfArray* box = Page()->PdfArrayByName(u"MediaBox");
  auto* n = box ? dynamic_cast<TPdfNumber*>(box->GetItems(index)) : nullptr;
  if (!n) throw EPdfInvalidOperation(std::string(op) + " --the page has no MediaBox.");
  n->SetValue(value);
}

int TPdfCanvas::PageWidth() const { return MediaBoxItem(2, FPdfDoc->DefaultPageWidth()); }
int TPdfCanvas::PageHeight() const { return MediaBoxItem(3, FPdfDoc->DefaultPageHeight()); }
void TPdfCanvas::SetPageWidth(int value) { SetMediaBoxItem(2, value, "SetPageWidth"); }
void TPdfCanvas::SetPageHeight(int value) { SetMediaBoxItem(3, value, "SetPageHeight"); }

// ---------------------------------------------------------------------------------------
// Document

TPdfDoc::TPdfDoc() : FCanvas(std::make_unique<TPdfCanvas>(this)) {}

TPdfDoc::~TPdfDoc() { FreeDoc(); }

TPdfCanvas* TPdfDoc::Canvas() const {
  if (!FHasDoc) throw EPdfInvalidOperation("GetCanvas --Document is null");
  return FCanvas.get();
}

TPdfInfo* TPdfDoc::Info() const {
  if (!FHasDoc) throw EPdfInvalidOperation("GetInfo --this method can not use this state..");
  return FInfo.get();
}

TPdfCatalog* TPdfDoc::Root() const {
  if (!FHasDoc) throw EPdfInvalidOperation("GetRoot --this method can not use this state..");
  return FRoot.get();
}

void TPdfDoc::FreeDoc() {
  if (!FHasDoc && !FXref) return;
  FCanvas->Reset();
  FCanvas->SetVirtual(false);
  FFontList.clear();
  FXObjectList.reset();
  FRoot.reset();
  FInfo.reset();
  FCurrentPages = nullptr;
  FTrailer.reset();
  FHeader.reset();
  FXref.reset();  // destroys every numbered object
  FHasDoc = false;
}

void TPdfDoc::NewDoc() {
  FreeDoc();
  FXref = std::make_unique<TPdfXref>();
  FHeader = std::make_unique<TPdfHeader>();
  FTrailer = std::make_unique<TPdfTrailer>(FXref.get());
  FXObjectList = std::make_unique<TPdfArray>(FXref.get());

  FRoot = std::make_unique<TPdfCatalog>();
  TPdfDictionary* catalog = FXref->Add(std::make_unique<TPdfDictionary>(FXref.get()));
  catalog->AddNameItem(u"Type", u"Catalog");
  FRoot->SetData(catalog);
  FTrailer->Attributes()->AddItem(u"Root", catalog);

  FInfo = std::make_unique<TPdfInfo>(FClock);
  TPdfDictionary* info = FXref->Add(std::make_unique<TPdfDictionary>(FXref.get()));
  FInfo->SetData(info);
  FInfo->SetProducer(u"ZolPdf version 0.9.0");
  FTrailer->Attributes()->AddItem(u"Info", info);
  FInfo->SetCreationDate();

  TPdfDictionary* pages = FXref->Add(std::make_unique<TPdfDictionary>(FXref.get()));
  pages->AddNameItem(u"Type", u"Pages");
  pages->AddItem(u"Kids", std::make_unique<TPdfArray>(FXref.get()));
  pages->AddNumberItem(u"Count", 0);
  FRoot->SetPages(pages);
  FCurrentPages = pages;

  FHasDoc = true;
}

void TPdfDoc::AddPage() {
  if (!FHasDoc || !FCurrentPages) throw EPdfInvalidOperation("AddPage --current pages null.");
  TPdfDictionary* page = FXref->Add(std::make_unique<TPdfDictionary>(FXref.get()));
  TPdfArray* kids = FCurrentPages->PdfArrayByName(u"Kids");
  kids->AddItem(page);
  FCurrentPages->PdfNumberByName(u"Count")->SetValue(kids->ItemCount());

  page->AddNameItem(u"Type", u"Page");
  page->AddItem(u"Parent", FCurrentPages);
  page->AddItem(u"MediaBox", TPdfArray::CreateNumArray(
                                 FXref.get(), {0, 0, FDefaultPageWidth, FDefaultPageHeight}));
  auto resources = std::make_unique<TPdfDictionary>(FXref.get());
  resources->AddItem(u"Font", std::make_unique<TPdfDictionary>(FXref.get()));
  resources->AddItem(u"XObject", std::make_unique<TPdfDictionary>(FXref.get()));
  auto procSet = std::make_unique<TPdfArray>(FXref.get());
  for (const char16_t* n : {u"PDF", u"Text", u"ImageC"})
    procSet->AddItem(std::make_unique<TPdfName>(n));
  resources->AddItem(u"ProcSet", std::move(procSet));
  page->AddItem(u"Resources", std::move(resources));

  TPdfStream* contents = FXref->Add(std::make_unique<TPdfStream>(FXref.get()));
  page->AddItem(u"Contents", contents);
  FCanvas->SetPage(page);
}

TPdfXObject* TPdfDoc::GetXObject(std::u16string_view name) const {
  if (!FXObjectList) return nullptr;
  for (int i = 0; i < FXObjectList->ItemCount(); ++i) {
    auto* x = dynamic_cast<TPdfXObject*>(FXObjectList->GetItems(i));
    if (!x) continue;
    const TPdfName* n = x->Attributes()->PdfNameByName(u"Name");
    if (n && n->Value() == name) return x;
  }
  return nullptr;
}

TPdfXObject* TPdfDoc::AddXObject(std::u16string_view name, std::unique_ptr<TPdfXObject> xObject) {
  if (!FHasDoc) throw EPdfInvalidOperation("AddImage --document is null.");
  if (GetXObject(name))
    throw Exception("AddImage --the image named " + Narrow(name) + " is already exists..");
  if (!xObject || GetTypeName(xObject->Attributes()) != u"XObject" ||
      !xObject->Attributes()->PdfNameByName(u"Subtype") ||
      xObject->Attributes()->PdfNameByName(u"Subtype")->Value() != u"Image")
    throw Exception("AddImage --the image is not valid TPdfImage..");
  TPdfXObject* registered = FXref->Add(std::move(xObject));
  RegisterXObject(registered, name);
  return registered;
}

void TPdfDoc::RegisterXObject(TPdfXObject* object, std::u16string_view name) {
  if (!object) throw EPdfInvalidValue("RegisterXObject --AObject is null");
  if (GetTypeName(object->Attributes()) != u"XObject")
    throw EPdfInvalidValue("RegisterXObject --not XObject");
  if (object->ObjectType() != otIndirectObject) FXref->AddObject(object);
  if (object->Attributes()->PdfNameByName(u"Name")) return;
  if (GetXObject(name))
    throw EPdfInvalidValue("RegisterXObject --dupulicate name: " + Narrow(name));
  FXObjectList->AddItem(object);
  object->Attributes()->AddNameItem(u"Name", name);
}

TPdfFont* TPdfDoc::GetFont(const std::string& fontName) {
  if (!FHasDoc) throw EPdfInvalidOperation("GetFont --document is null.");
  for (const auto& f : FFontList)
    if (f->Name() == fontName) return f.get();
  return CreateFont(fontName);
}

TPdfFont* TPdfDoc::CreateFont(const std::string& fontName) {
  if (!FHasDoc) throw EPdfInvalidOperation("GetFont --document is null.");
  const FontFactory factory = TPdfRegistry::Instance().FindFont(fontName);
  if (!factory) throw Exception("CreateFont --InvalidFontName:" + fontName);
  std::unique_ptr<TPdfFont> font = factory(FXref.get(), fontName);
  font->Data()->AddNameItem(u"Name",
                            u"F" + Utf16(FormatInteger(static_cast<int>(FFontList.size()))));
  FFontList.push_back(std::move(font));
  return FFontList.back().get();
}

void TPdfDoc::SetVirtualMode() {
  NewDoc();
  FCanvas->SetVirtual(true);
  AddPage();
}

void TPdfDoc::SaveToStream(TStream& stream) {
  if (!FHasDoc) throw EPdfInvalidOperation("SaveToStream --there is no document to save.");
  FCanvas->Page();  // throws when there is no page
  FInfo->SetModDate();
  if (FRoot->OpenAction())
    FRoot->Data()->AddItem(u"OpenAction", FRoot->OpenAction());
  else
    FRoot->Data()->RemoveItem(u"OpenAction");

  stream.Rewind();
  FHeader->WriteToStream(stream);
  for (int i = 1; i < FXref->ItemCount(); ++i) {
    TPdfXrefEntry* entry = FXref->GetItem(i);
    const auto offset = static_cast<std::int64_t>(stream.Position());
    entry->Value()->WriteValueToStream(stream);
    entry->SetByteOffset(offset);
  }
  FTrailer->SetXrefAddress(static_cast<std::int64_t>(stream.Position()));
  std::string xref = "xref\r\n0 " + FormatInteger(FXref->ItemCount()) + "\r\n";
  xref.reserve(xref.size() + 20 * FXref->ItemCount());
  for (int i = 0; i < FXref->ItemCount(); ++i) {
    xref += FXref->GetItem(i)->AsString();
    xref += "\r\n";
  }
  WriteString(xref, stream);
  FTrailer->Attributes()->PdfNumberByName(u"Size")->SetValue(FXref->ItemCount());
  FTrailer->WriteToStream(stream);
}

}  // namespace zol::pdf
