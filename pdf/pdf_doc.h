#pragma once
// One PDF document while it is built, and its writing as a complete file in one forward
// pass: cross-reference table (the object manager), header, trailer, catalog, document
// information, page tree, fonts, images and the canvas that writes content-stream
// operators for the current page.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdf/pdf_types.h"

namespace zol::pdf {

class TPdfDoc;

// ---------------------------------------------------------------------------------------
// Cross-reference table

class TPdfXrefEntry {
 public:
  // With an object: an entry in use ("n") that owns the object; without: the free entry.
  explicit TPdfXrefEntry(std::unique_ptr<TPdfObject> value);
  char EntryType() const { return FEntryType; }
  std::int64_t ByteOffset() const { return FByteOffset; }
  void SetByteOffset(std::int64_t value) { FByteOffset = value; }
  int GenerationNumber() const { return FGenerationNumber; }
  void SetGenerationNumber(int value) { FGenerationNumber = value; }
  TPdfObject* Value() const { return FValue.get(); }
  // "oooooooooo ggggg t": 18 characters (the line end is added by the writer).
  std::string AsString() const;

 private:
  char FEntryType;
  std::int64_t FByteOffset = -1;
  int FGenerationNumber = 0;
  std::unique_ptr<TPdfObject> FValue;
};

// Numbers every indirect object of a document (entry index = object number) and owns it.
class TPdfXref : public TPdfObjectMgr {
 public:
  TPdfXref();  // entry 0: the free entry, generation 65535
  // Takes the object over and gives it the next number. Throws EPdfInvalidOperation
  // "AddObject --wrong object type." (without taking it) when it is already numbered.
  void AddObject(TPdfObject* object) override;
  template <class T>
  T* Add(std::unique_ptr<T> object) {
    AddObject(object.get());
    return object.release();
  }
  TPdfObject* GetObject(int objectId) const override;
  TPdfXrefEntry* GetItem(int objectId) const;
  int ItemCount() const { return static_cast<int>(FXrefEntries.size()); }

 private:
  std::vector<std::unique_ptr<TPdfXrefEntry>> FXrefEntries;
};

class TPdfHeader {
 public:
  void WriteToStream(TStream& stream) const;  // "%PDF-1.2 " CR LF
};

class TPdfTrailer {
 public:
  explicit TPdfTrailer(TPdfObjectMgr* objectMgr);
  TPdfDictionary* Attributes() const { return FAttributes.get(); }
  std::int64_t XrefAddress() const { return FXrefAddress; }
  void SetXrefAddress(std::int64_t value) { FXrefAddress = value; }
  void WriteToStream(TStream& stream) const;

 private:
  std::unique_ptr<TPdfDictionary> FAttributes;
  std::int64_t FXrefAddress = 0;
};

// ---------------------------------------------------------------------------------------
// Document information and catalog

class TPdfInfo : public TPdfDictionaryWrapper {
 public:
  explicit TPdfInfo(const PdfClock* clock) : FClock(clock) {}
  // Each setter adds or replaces (moving it to the end) a text entry, also when empty.
  void SetAuthor(std::u16string_view value) { SetText(u"Author", value); }
  void SetCreator(std::u16string_view value) { SetText(u"Creator", value); }
  void SetKeywords(std::u16string_view value) { SetText(u"Keywords", value); }
  void SetSubject(std::u16string_view value) { SetText(u"Subject", value); }
  void SetTitle(std::u16string_view value) { SetText(u"Title", value); }
  void SetProducer(std::u16string_view value) { SetText(u"Producer", value); }
  // Stamp the entry with the clock's current moment.
  void SetCreationDate() { SetText(u"CreationDate", Utf16(DateToPdfDate(*FClock))); }
  void SetModDate() { SetText(u"ModDate", Utf16(DateToPdfDate(*FClock))); }
  std::u16string Author() const { return Text(u"Author"); }
  std::u16string Title() const { return Text(u"Title"); }

 private:
  void SetText(std::u16string_view key, std::u16string_view value);
  std::u16string Text(std::u16string_view key) const;
  const PdfClock* FClock;
};

enum TPdfPageMode { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
enum TPdfPageLayout { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
enum TPdfViewerPreference {
  vpHideToolbar,
  vpHideMenubar,
  vpHideWindowUI,
  vpFitWindow,
  vpCenterWindow
};
using TPdfViewerPreferences = std::set<TPdfViewerPreference>;
enum TPdfCompressionMethod { cmNone };

class TPdfCatalog : public TPdfDictionaryWrapper {
 public:
  void SetPageMode(TPdfPageMode value);
  void SetPageLayout(TPdfPageLayout value);
  void SetNonFullScreenPageMode(TPdfPageMode value);
  void SetViewerPreference(const TPdfViewerPreferences& value);
  // Ignores a dictionary whose Type is not Pages.
  void SetPages(TPdfDictionary* value);
  TPdfDictionary* Pages() const;
  TPdfObject* OpenAction() const { return FOpenAction; }

 private:
  TPdfDictionary* ViewerPreferences(bool create);
  TPdfObject* FOpenAction = nullptr;  // never set in this system
};

// ---------------------------------------------------------------------------------------
// Fonts (the standard fonts are in pdf_fonts.h)

class TPdfFont : public TPdfDictionaryWrapper {
 public:
  // The base keeps the requested name and creates no dictionary.
  TPdfFont(TPdfXref* xref, std::string name) : FXref(xref), FName(std::move(name)) {}
  const std::string& Name() const { return FName; }
  // Width of the character at the 1-based position, in thousandths of the text size.
  virtual int GetCharWidth(std::string_view text, int pos) const;

 protected:
  TPdfXref* FXref;
  std::string FName;
};

// ---------------------------------------------------------------------------------------
// Canvas

// Text state of the canvas. Setters refuse out-of-range values with EPdfInvalidValue and
// keep the old value.
class TPdfCanvasAttribute {
 public:
  float WordSpace() const { return FWordSpace; }
  float CharSpace() const { return FCharSpace; }
  float FontSize() const { return FFontSize; }
  TPdfFont* Font() const { return FFont; }
  float Leading() const { return FLeading; }
  std::uint16_t HorizontalScaling() const { return FHorizontalScaling; }

  void SetWordSpace(float value);  // 0 and above
  void SetCharSpace(float value);  // -30 to 300
  void SetFontSize(float value);   // 0 to 300
  void SetFont(TPdfFont* value) { FFont = value; }
  void SetLeading(float value);          // 0 to 300
  void SetHorizontalScaling(int value);  // 10 to 300

 private:
  float FWordSpace = 0;
  float FCharSpace = 0;
  float FFontSize = 0;
  TPdfFont* FFont = nullptr;
  float FLeading = 0;
  std::uint16_t FHorizontalScaling = 100;
};

class TPdfCanvas {
 public:
  explicit TPdfCanvas(TPdfDoc* doc) : FPdfDoc(doc) {}

  // Makes the page current; a page starts from the default text state, which selects the
  // font "Arial" at size 10 (so every content stream starts with its Tf line).
  void SetPage(TPdfDictionary* page);
  void SetFont(const std::string& name, float size);
  void SetFontAndSize(std::string_view fontname, float size);
  void GSave();
  void GRestore();
  void Concat(double a, double b, double c, double d, double e, double f);
  void ExecuteXObject(std::u16string_view xObjectName);
  void Rectangle(double x, double y, double width, double height);
  void Clip();
  void NewPath();
  // Draws a registered image scaled into the rectangle with lower-left (x, y).
  void DrawXObject(double x, double y, double width, double height,
                   std::u16string_view xObjectName);
  // The same, clipped to a second rectangle.
  void DrawXObjectEx(double x, double y, double width, double height, double clipX, double clipY,
                     double clipWidth, double clipHeight, std::u16string_view xObjectName);

  TPdfCanvasAttribute& Attribute() { return FAttr; }
  TPdfStream* Contents() const { return FContents; }
  // Throws EPdfInvalidOperation "GetPage --the Page is nil" when there is no page.
  TPdfDictionary* Page() const;
  bool HasPage() const { return FPage != nullptr; }
  TPdfDoc* Doc() const { return FPdfDoc; }
  int PageWidth() const;
  int PageHeight() const;
  void SetPageWidth(int value);
  void SetPageHeight(int value);
  bool IsVirtual() const { return FIsVirtual; }
  void SetVirtual(bool value) { FIsVirtual = value; }
  void Reset();  // forgets the page (the document is being freed)

 private:
  void WriteOp(std::string_view text);
  TPdfDictionary* ResourceDictionary(std::u16string_view kind) const;
  int MediaBoxItem(int index, int fallback) const;
  void SetMediaBoxItem(int index, int value, const char* op);
  TPdfStream* FContents = nullptr;
  TPdfDictionary* FPage = nullptr;
  TPdfDoc* FPdfDoc;
  TPdfCanvasAttribute FAttr;
  bool FIsVirtual = false;
};

// ---------------------------------------------------------------------------------------
// Document

class TPdfDoc {
 public:
  TPdfDoc();
  ~TPdfDoc();
  TPdfDoc(const TPdfDoc&) = delete;
  TPdfDoc& operator=(const TPdfDoc&) = delete;

  // The clock of the date stamps; the system clock unless set. Not owned.
  void SetClock(const PdfClock* clock) { FClock = clock ? clock : &SystemClock(); }

  void NewDoc();
  void FreeDoc();
  void AddPage();
  // Registers an image under a resource name and takes it over; on failure the image is
  // destroyed and nothing of it stays in the document.
  TPdfXObject* AddXObject(std::u16string_view name, std::unique_ptr<TPdfXObject> xObject);
  // Numbers the object (the document takes it over) when it is not numbered yet and
  // records it under `name` unless it has a Name already.
  void RegisterXObject(TPdfXObject* object, std::u16string_view name);
  TPdfXObject* GetXObject(std::u16string_view name) const;
  TPdfFont* GetFont(const std::string& fontName);
  TPdfFont* CreateFont(const std::string& fontName);
  // Writes the whole file from the stream's start.
  void SaveToStream(TStream& stream);
  void SetVirtualMode();

  bool HasDoc() const { return FHasDoc; }
  TPdfCanvas* Canvas() const;
  TPdfInfo* Info() const;
  TPdfCatalog* Root() const;
  TPdfXref* Xref() const { return FXref.get(); }
  TPdfTrailer* Trailer() const { return FTrailer.get(); }
  int DefaultPageWidth() const { return FDefaultPageWidth; }
  int DefaultPageHeight() const { return FDefaultPageHeight; }
  void SetDefaultPageWidth(std::uint16_t value) { FDefaultPageWidth = value; }
  void SetDefaultPageHeight(std::uint16_t value) { FDefaultPageHeight = value; }
  TPdfCompressionMethod CompressionMethod() const { return FCompressionMethod; }
  void SetCompressionMethod(TPdfCompressionMethod value) { FCompressionMethod = value; }
  bool UseOutlines() const { return FUseOutlines; }
  void SetUseOutlines(bool value) { FUseOutlines = value; }

 private:
  std::unique_ptr<TPdfCatalog> FRoot;
  TPdfDictionary* FCurrentPages = nullptr;
  std::unique_ptr<TPdfCanvas> FCanvas;
  std::unique_ptr<TPdfHeader> FHeader;
  std::unique_ptr<TPdfTrailer> FTrailer;
  std::unique_ptr<TPdfXref> FXref;
  std::unique_ptr<TPdfInfo> FInfo;
  bool FHasDoc = false;
  std::vector<std::unique_ptr<TPdfFont>> FFontList;
  std::unique_ptr<TPdfArray> FXObjectList;
  std::uint16_t FDefaultPageWidth = 596;
  std::uint16_t FDefaultPageHeight = 842;
  TPdfCompressionMethod FCompressionMethod = cmNone;
  bool FUseOutlines = false;
  const PdfClock* FClock = &SystemClock();
};

}  // namespace zol::pdf
