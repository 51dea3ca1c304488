#pragma once
// Report components: page templates (a page with layout panels holding printable items)
// and the report that turns one template into one page of a new PDF file.
//
// Template coordinates are integer points measured from the page's top-left corner with y
// downward; a rectangle (L, T, R, B) on a page of height PH lies in PDF space at x = L,
// y = PH - B, with width R - L and height B - T.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pdf/pdf_doc.h"
#include "pdf/pdf_graphics.h"

namespace zol::pdf {

// Source of the pseudo-random image-name suffixes, each from 0 to 65534.
class PdfNameSuffixSource {
 public:
  virtual ~PdfNameSuffixSource() = default;
  virtual int Next() = 0;
};

// A uniform generator seeded from the clock.
class ClockSeededSuffixSource : public PdfNameSuffixSource {
 public:
  ClockSeededSuffixSource() { SeedFromClock(); }
  void SeedFromClock();
  int Next() override;

 private:
  std::mt19937 FEngine;
};

// The process's generator, used by reports that were given no other source.
ClockSeededSuffixSource& DefaultNameSuffixSource();

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Hands the PDF canvas of the page being printed to the items.
class TPRCanvas {
 public:
  TPdfCanvas* PdfCanvas() const { return FCanvas; }
  void SetPdfCanvas(TPdfCanvas* canvas) { FCanvas = canvas; }
  int PageWidth() const { return FCanvas->PageWidth(); }
  int PageHeight() const { return FCanvas->PageHeight(); }
  PdfNameSuffixSource& NameSuffixSource() const { return *FSuffixSource; }
  void SetNameSuffixSource(PdfNameSuffixSource* source) { FSuffixSource = source; }

 private:
  TPdfCanvas* FCanvas = nullptr;
  PdfNameSuffixSource* FSuffixSource = &DefaultNameSuffixSource();
};

enum class TPRAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A named component placed on a parent. Parents do not own their children; the holder of
// the templates owns every component. Destroying a component detaches it from both sides.
class TPRControl {
 public:
  explicit TPRControl(std::string name) : FName(std::move(name)) {}
  virtual ~TPRControl();
  TPRControl(const TPRControl&) = delete;
  TPRControl& operator=(const TPRControl&) = delete;

  const std::string& Name() const { return FName; }
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int value) { FLeft = value; }
  void SetTop(int value) { FTop = value; }
  void SetWidth(int value) { FWidth = value; }
  void SetHeight(int value) { FHeight = value; }
  void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }

  TPRControl* Parent() const { return FParent; }
  // Places the component on `parent` as its last child; none takes it off its parent.
  // Kinds refuse parents they cannot lie on, with a plain Exception.
  void SetParent(TPRControl* parent);
  const std::vector<TPRControl*>& Children() const { return FChildren; }

 protected:
  virtual void CheckParent(TPRControl* parent) const;
  std::string FName;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;

 private:
  void Detach();
  TPRControl* FParent = nullptr;
  std::vector<TPRControl*> FChildren;
};

class TPRPanel;

// A page template: its size becomes the page's MediaBox. Margins only shrink the area of
// aligned children; the templates have none.
class TPRPage : public TPRControl {
 public:
  explicit TPRPage(std::string name);
  int MarginTop() const { return FMarginTop; }
  int MarginLeft() const { return FMarginLeft; }
  int MarginRight() const { return FMarginRight; }
  int MarginBottom() const { return FMarginBottom; }
  void SetMargins(int top, int left, int right, int bottom);
  std::function<void(TPRPage& sender, TPRCanvas& canvas)> OnPrintPage;

  void PrintPage(TPRCanvas& canvas);

 private:
  int FMarginTop = 32, FMarginLeft = 32, FMarginRight = 32, FMarginBottom = 32;
};

class TPRPanel : public TPRControl {
 public:
  using TPRControl::TPRControl;
  // The page this panel finally lies on, or none.
  TPRPage* Page() const;
  virtual void PrintPanel(TPRCanvas& canvas, TRect rect);

 protected:
  void CheckParent(TPRControl* parent) const override;  // a page or a panel
};

class TPRLayoutPanel : public TPRPanel {
 public:
  using TPRPanel::TPRPanel;
  TPRAlign Align() const { return FAlign; }
  void SetAlign(TPRAlign value) { FAlign = value; }
  std::function<void(TPRLayoutPanel& sender, TPRCanvas& canvas, TRect& rect)> BeforePrint;
  std::function<void(TPRLayoutPanel& sender, TPRCanvas& canvas, const TRect& rect)> AfterPrint;
  void PrintPanel(TPRCanvas& canvas, TRect rect) override;

 private:
  TPRAlign FAlign = TPRAlign::alNone;
};

class TPRItem : public TPRControl {
 public:
  explicit TPRItem(std::string name);
  bool Printable() const { return FPrintable; }
  void SetPrintable(bool value) { FPrintable = value; }
  TPRAlign Align() const { return FAlign; }
  void SetAlign(TPRAlign value) { FAlign = value; }
  // Prints the item into its rectangle in page coordinates; the base prints nothing.
  virtual void PrintItem(TPRCanvas& canvas, const TRect& rect);

 protected:
  void CheckParent(TPRControl* parent) const override;  // panels only

 private:
  bool FPrintable = true;
  TPRAlign FAlign = TPRAlign::alNone;
};

// A picture item. Without SharedImage every print registers the picture anew under the
// item's name plus a random suffix; with Stretch the picture fills the item's rectangle.
class TPRImage : public TPRItem {
 public:
  // Re-seeds the process's name generator from the clock.
  explicit TPRImage(std::string name);
  const TPicture& Picture() const { return FPicture; }
  virtual void SetPicture(std::shared_ptr<const TGraphic> graphic);
  void SetPicture(const TPicture& picture) { SetPicture(picture.Graphic()); }
  bool SharedImage() const { return FSharedImage; }
  void SetSharedImage(bool value) { FSharedImage = value; }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool value) { FStretch = value; }
  void PrintItem(TPRCanvas& canvas, const TRect& rect) override;

 protected:
  virtual bool Accepts(const TGraphic& graphic) const;
  virtual std::string ImageClassName() const { return "Pdf-Bitmap"; }
  TPicture FPicture;

 private:
  bool FSharedImage = true;
  bool FStretch = true;
};

class TPRJpegImage : public TPRImage {
 public:
  using TPRImage::SetPicture;
  using TPRImage::TPRImage;
  // Only JPEG pictures (or none); anything else throws Exception "only jpeg image is
  // allowed." and keeps the old picture.
  void SetPicture(std::shared_ptr<const TGraphic> graphic) override;

 protected:
  bool Accepts(const TGraphic& graphic) const override;
  std::string ImageClassName() const override { return "Pdf-Jpeg"; }
};

// The report: one document between BeginDoc and EndDoc.
class TPReport {
 public:
  TPReport();
  ~TPReport();
  TPReport(const TPReport&) = delete;
  TPReport& operator=(const TPReport&) = delete;

  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string value) { FFileName = std::move(value); }
  int PageNumber() const { return FPage; }

  // Setters refuse a change while a document is open (EPdfInvalidOperation).
  const std::u16string& Author() const { return FAuthor; }
  void SetAuthor(std::u16string value);
  void SetCreator(std::u16string value);
  void SetKeywords(std::u16string value);
  void SetSubject(std::u16string value);
  void SetTitle(std::u16string value);
  void SetPageMode(TPdfPageMode value);
  void SetNonFullScreenPageMode(TPdfPageMode value);
  void SetPageLayout(TPdfPageLayout value);
  void SetUseOutlines(bool value);
  void SetViewerPreference(TPdfViewerPreferences value);
  TPdfCompressionMethod CompressionMethod() const { return FCompressionMethod; }

  // Deterministic output for tests; not owned. None restores the system clock / the
  // process's generator.
  void SetClock(const PdfClock* clock) { FClock = clock ? clock : &SystemClock(); }
  void SetNameSuffixSource(PdfNameSuffixSource* source);

  // Opens a new document (an open one is discarded first).
  void BeginDoc();
  // Adds one page made from the template. Throws EPdfInvalidOperation without a document.
  void Print(TPRPage& page);
  // Writes the document to FileName and closes it. The file is written under a temporary
  // name and renamed into place when complete, so a failure leaves no partial file and
  // keeps an older file of that name; the document then stays open (BeginDoc or Abort
  // discards it). Throws EInvalidOperation "document is null.." without a document.
  void EndDoc();
  // The same into a stream instead of the file.
  void EndDoc(TStream& stream);
  void Abort();
  TPdfDoc* GetPdfDoc() const { return FDoc.get(); }

 private:
  void CheckIdle(const char* op) const;
  std::string FFileName = "default.pdf";
  int FPage = 0;
  std::u16string FAuthor, FCreator, FKeywords, FSubject, FTitle;
  TPRCanvas FCanvas;
  std::unique_ptr<TPdfDoc> FDoc;
  TPdfPageMode FPageMode = pmUseNone;
  TPdfPageMode FNonFullScreenPageMode = pmUseNone;
  TPdfPageLayout FPageLayout = plSinglePage;
  TPdfCompressionMethod FCompressionMethod = cmNone;
  bool FUseOutlines = false;
  TPdfViewerPreferences FViewerPreference;
  const PdfClock* FClock = &SystemClock();
};

}  // namespace zol::pdf
