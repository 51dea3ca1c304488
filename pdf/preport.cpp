#include "pdf/preport.h"

#include <algorithm>
#include <chrono>

#include "pdf/pdf_images.h"

namespace zol::pdf {

// ---------------------------------------------------------------------------------------
// Name suffixes

void ClockSeededSuffixSource::SeedFromClock() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  std::seed_seq seed{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
  FEngine.seed(seed);
}

int ClockSeededSuffixSource::Next() {
  return std::uniform_int_distribution<int>(0, 65534)(FEngine);
}

ClockSeededSuffixSource& DefaultNameSuffixSource() {
  static ClockSeededSuffixSource source;
  return source;
}

// ---------------------------------------------------------------------------------------
// Components

TPRControl::~TPRControl() {
  Detach();
  for (TPRControl* child : FChildren) child->FParent = nullptr;
}

void TPRControl::SetBounds(int left, int top, int width, int height) {
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
}

void TPRControl::Detach() {
  if (!FParent) return;
  auto& siblings = FParent->FChildren;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  FParent = nullptr;
}

void TPRControl::CheckParent(TPRControl*) const {}

void TPRControl::SetParent(TPRControl* parent) {
  if (parent == FParent) return;
  for (TPRControl* p = parent; p; p = p->FParent)
    if (p == this) throw Exception("a component cannot be placed on itself.");
  if (parent) CheckParent(parent);
  Detach();
  FParent = parent;
  if (parent) parent->FChildren.push_back(this);
}

TPRPage::TPRPage(std::string name) : TPRControl(std::move(name)) {
  FWidth = 596;
  FHeight = 842;
}

void TPRPage::SetMargins(int top, int left, int right, int bottom) {
  FMarginTop = top;
  FMarginLeft = left;
  FMarginRight = right;
  FMarginBottom = bottom;
}

void TPRPage::PrintPage(TPRCanvas& canvas) {
  canvas.PdfCanvas()->SetPageHeight(FHeight);
  canvas.PdfCanvas()->SetPageWidth(FWidth);
  if (OnPrintPage) OnPrintPage(*this, canvas);
  // A copy: an event handler may move components.
  const std::vector<TPRControl*> children = Children();
  for (TPRControl* child : children)
    if (auto* panel = dynamic_cast<TPRPanel*>(child))
      panel->PrintPanel(canvas, panel->BoundsRect());
}

TPRPage* TPRPanel::Page() const {
  for (TPRControl* p = Parent(); p; p = p->Parent())
    if (auto* page = dynamic_cast<TPRPage*>(p)) return page;
  return nullptr;
}

void TPRPanel::CheckParent(TPRControl* parent) const {
  if (!dynamic_cast<TPRPage*>(parent) && !dynamic_cast<TPRPanel*>(parent))
    throw Exception("this component must set on TPRPage or TPRPanel");
}

void TPRPanel::PrintPanel(TPRCanvas& canvas, TRect rect) {
  const std::vector<TPRControl*> children = Children();
  for (TPRControl* child : children) {
    TRect r = child->BoundsRect();
    r.Left += rect.Left;
    r.Right += rect.Left;
    r.Top += rect.Top;
    r.Bottom += rect.Top;
    if (auto* panel = dynamic_cast<TPRPanel*>(child)) {
      panel->PrintPanel(canvas, r);
    } else if (auto* item = dynamic_cast<TPRItem*>(child)) {
      if (item->Printable()) item->PrintItem(canvas, r);
    }
  }
}

void TPRLayoutPanel::PrintPanel(TPRCanvas& canvas, TRect rect) {
  if (BeforePrint) BeforePrint(*this, canvas, rect);
  TPRPanel::PrintPanel(canvas, rect);
  if (AfterPrint) AfterPrint(*this, canvas, rect);
}

TPRItem::TPRItem(std::string name) : TPRControl(std::move(name)) {
  FWidth = 100;
  FHeight = 30;
}

void TPRItem::CheckParent(TPRControl* parent) const {
  if (!dynamic_cast<TPRPanel*>(parent)) throw Exception("this component must set on TPRPanel");
}

void TPRItem::PrintItem(TPRCanvas&, const TRect&) {}

TPRImage::TPRImage(std::string name) : TPRItem(std::move(name)) {
  DefaultNameSuffixSource().SeedFromClock();
}

void TPRImage::SetPicture(std::shared_ptr<const TGraphic> graphic) {
  FPicture.Assign(std::move(graphic));
}

bool TPRImage::Accepts(const TGraphic& graphic) const {
  return dynamic_cast<const TBitmapGraphic*>(&graphic) != nullptr;
}

void TPRImage::PrintItem(TPRCanvas& canvas, const TRect& rect) {
  if (!Printable() || FPicture.Empty() || !Accepts(*FPicture.Graphic())) return;
  TPdfCanvas* pdfCanvas = canvas.PdfCanvas();
  TPdfDoc* doc = pdfCanvas->Doc();
  const int pageHeight = canvas.PageHeight();

  std::u16string name = Utf16(FName);
  bool create = true;
  if (FSharedImage) {
    create = doc->GetXObject(name) == nullptr;
  } else {
    const std::u16string base = name;
    bool found = false;
    for (int draw = 0; draw < 65535 && !found; ++draw) {
      name = base + Utf16(FormatInteger(canvas.NameSuffixSource().Next()));
      found = doc->GetXObject(name) == nullptr;
    }
    if (!found) throw Exception("image count over max value..");
  }
  if (create) doc->AddXObject(name, CreatePdfImage(*FPicture.Graphic(), ImageClassName()));

  const int width = rect.Right - rect.Left;
  const int height = rect.Bottom - rect.Top;
  if (FStretch) {
    pdfCanvas->DrawXObject(rect.Left, pageHeight - rect.Bottom, width, height, name);
  } else {
    const int pw = FPicture.Graphic()->Width();
    const int ph = FPicture.Graphic()->Height();
    pdfCanvas->DrawXObjectEx(rect.Left, pageHeight - rect.Top - ph, pw, ph, rect.Left,
                             pageHeight - rect.Bottom, width, height, name);
  }
}

void TPRJpegImage::SetPicture(std::shared_ptr<const TGraphic> graphic) {
  if (graphic && !Accepts(*graphic)) throw Exception("only jpeg image is allowed.");
  FPicture.Assign(std::move(graphic));
}

bool TPRJpegImage::Accepts(const TGraphic& graphic) const {
  return dynamic_cast<const TJpegGraphic*>(&graphic) != nullptr;
}

// ---------------------------------------------------------------------------------------
// Report

TPReport::TPReport() = default;

TPReport::~TPReport() { Abort(); }

void TPReport::SetNameSuffixSource(PdfNameSuffixSource* source) {
  FCanvas.SetNameSuffixSource(source ? source : &DefaultNameSuffixSource());
}

void TPReport::CheckIdle(const char* op) const {
  if (FDoc) throw EPdfInvalidOperation(std::string(op) + " --invalid operation.");
}

void TPReport::SetAuthor(std::u16string value) {
  CheckIdle("SetAuthor");
  FAuthor = std::move(value);
}
void TPReport::SetCreator(std::u16string value) {
  CheckIdle("SetCreator");
  FCreator = std::move(value);
}
void TPReport::SetKeywords(std::u16string value) {
  CheckIdle("SetKeyWords");
  FKeywords = std::move(value);
}
void TPReport::SetSubject(std::u16string value) {
  CheckIdle("SetSubject");
  FSubject = std::move(value);
}
void TPReport::SetTitle(std::u16string value) {
  CheckIdle("SetTitle");
  FTitle = std::move(value);
}
void TPReport::SetPageMode(TPdfPageMode value) {
  CheckIdle("SetPageMode");
  FPageMode = value;
}
void TPReport::SetNonFullScreenPageMode(TPdfPageMode value) {
  CheckIdle("SetNonFullScreenPageMode");
  FNonFullScreenPageMode = value == pmFullScreen ? pmUseNone : value;
}
void TPReport::SetPageLayout(TPdfPageLayout value) {
  CheckIdle("SetPageLayout");
  FPageLayout = value;
}
void TPReport::SetUseOutlines(bool value) {
  CheckIdle("SetUseOutlines");
  FUseOutlines = value;
}
void TPReport::SetViewerPreference(TPdfViewerPreferences value) {
  CheckIdle("SetViewerPreference");
  FViewerPreference = std::move(value);
}

void TPReport::BeginDoc() {
  if (FDoc) Abort();
  auto doc = std::make_unique<TPdfDoc>();
  doc->SetClock(FClock);
  doc->SetUseOutlines(FUseOutlines);
  doc->SetCompressionMethod(FCompressionMethod);
  doc->NewDoc();

  TPdfCatalog* root = doc->Root();
  root->SetPageMode(FPageMode);
  root->SetPageLayout(FPageLayout);
  if (FNonFullScreenPageMode != pmUseNone) root->SetNonFullScreenPageMode(FNonFullScreenPageMode);
  if (!FViewerPreference.empty()) root->SetViewerPreference(FViewerPreference);

  TPdfInfo* info = doc->Info();
  info->SetAuthor(FAuthor);
  info->SetCreationDate();
  info->SetCreator(FCreator);
  info->SetKeywords(FKeywords);
  info->SetModDate();
  info->SetSubject(FSubject);
  info->SetTitle(FTitle);

  FDoc = std::move(doc);
  FPage = 0;
}

void TPReport::Print(TPRPage& page) {
  if (!FDoc) throw EPdfInvalidOperation("Print --document is null.");
  FDoc->AddPage();
  ++FPage;
  FCanvas.SetPdfCanvas(FDoc->Canvas());
  page.PrintPage(FCanvas);
}

void TPReport::EndDoc(TStream& stream) {
  if (!FDoc) throw EInvalidOperation("document is null..");
  FDoc->SaveToStream(stream);
  Abort();
}

void TPReport::Abort() {
  if (!FDoc) return;
  FCanvas.SetPdfCanvas(nullptr);
  FDoc.reset();
}

}  // namespace zol::pdf
