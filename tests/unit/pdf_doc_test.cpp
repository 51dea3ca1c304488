#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "base/bitmap24.h"
#include "capture/jpeg_writer.h"
#include "pdf/pdf_doc.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_images.h"
#include "pdf/pdf_jpeg_image.h"
#include "pdf/pdf_registry.h"
#include "pdf_test_support.h"

using namespace zol::pdf;
using zol::test::ExpectThrowsExactly;
using zol::test::written;

namespace {

std::shared_ptr<const TJpegGraphic> smallJpeg(int w = 1, int h = 1) {
  return std::make_shared<const TJpegGraphic>(zol::encodeJpeg(zol::Bitmap24(w, h)));
}

struct Doc {
  zol::test::FixedClock clock;
  TPdfDoc doc;
  Doc() {
    doc.SetClock(&clock);
    doc.NewDoc();
  }
  std::string save() {
    TMemoryStream out;
    doc.SaveToStream(out);
    return out.ToString();
  }
};

TEST(PdfDocument, NewPageHasTheSixObjectsInOrder) {
  Doc d;
  d.doc.AddPage();
  TPdfXref* x = d.doc.Xref();
  ASSERT_EQ(x->ItemCount(), 7);
  EXPECT_EQ(GetTypeName(dynamic_cast<TPdfDictionary*>(x->GetObject(1))), u"Catalog");
  EXPECT_NE(dynamic_cast<TPdfDictionary*>(x->GetObject(2))->PdfTextByName(u"Producer"), nullptr);
  EXPECT_EQ(GetTypeName(dynamic_cast<TPdfDictionary*>(x->GetObject(3))), u"Pages");
  EXPECT_EQ(GetTypeName(dynamic_cast<TPdfDictionary*>(x->GetObject(4))), u"Page");
  auto* contents = dynamic_cast<TPdfStream*>(x->GetObject(5));
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(contents->Stream().ToString(), "/F0 10 Tf\n");
  EXPECT_EQ(GetTypeName(dynamic_cast<TPdfDictionary*>(x->GetObject(6))), u"Font");
  EXPECT_EQ(x->GetItem(0)->AsString(), "0000000000 65535 f");
  EXPECT_EQ(x->GetItem(0)->EntryType(), 'f');
  EXPECT_EQ(x->GetObject(0), nullptr);
  EXPECT_EQ(d.doc.Canvas()->Attribute().FontSize(), 10);
  EXPECT_EQ(d.doc.Canvas()->Attribute().HorizontalScaling(), 100);
}

TEST(PdfDocument, SavedBarePageHasTheDocumentedLayout) {
  Doc d;
  d.doc.AddPage();
  const std::string f = d.save();
  EXPECT_EQ(f.compare(0, 20, "%PDF-1.2 \r\n1 0 obj\r\n"), 0);
  EXPECT_NE(f.find("5 0 obj\r\n<<\r\n/Length 10\r\n/Filter []\r\n>>\r\nstream\r\n/F0 10 "
                   "Tf\n\nendstream\r\nendobj\r\n"),
            std::string::npos);
  EXPECT_NE(f.find("/MediaBox [0 0 596 842 ]\r\n"), std::string::npos);
  const std::size_t xref = f.find("xref\r\n0 7\r\n");
  ASSERT_NE(xref, std::string::npos);
  const std::string table = f.substr(xref + 11, 7 * 20);
  for (int i = 0; i < 7; ++i) {
    const std::string line = table.substr(i * 20, 20);
    EXPECT_EQ(line.substr(18), "\r\n");
    if (i == 0) continue;
    EXPECT_EQ(line.substr(10, 8), " 00000 n");
    const long offset = std::stol(line.substr(0, 10));
    EXPECT_EQ(f.compare(offset, 9, std::to_string(i) + " 0 obj\r\n"), 0) << i;
  }
  EXPECT_EQ(table.substr(20, 10), "0000000011");
  EXPECT_EQ(f.substr(xref + 11 + 140),
            "trailer\r\n<<\r\n/Size 7\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\nstartxref\r\n" +
                std::to_string(xref) + "\r\n%%EOF\r\n");
  // The information: Producer first, CreationDate, then ModDate moved to the end by saving.
  EXPECT_NE(f.find("<<\r\n/Producer (ZolPdf version 0.9.0)\r\n/CreationDate (D:20261215045100)\r\n"
                   "/ModDate (D:20261215045100)\r\n>>"),
            std::string::npos);
  // Saving again into the same stream starts from its beginning and gives the same bytes.
  TMemoryStream again;
  again.Write("leftover bytes");
  d.doc.SaveToStream(again);
  EXPECT_EQ(again.ToString(), f);
}

TEST(PdfDocument, PageSizeAndDrawing) {
  Doc d;
  d.doc.AddPage();
  TPdfCanvas* c = d.doc.Canvas();
  EXPECT_EQ(c->PageWidth(), 596);
  c->SetPageHeight(592);
  c->SetPageWidth(841);
  EXPECT_EQ(c->PageWidth(), 841);
  EXPECT_EQ(c->PageHeight(), 592);
  EXPECT_EQ(written(*c->Page()->PdfArrayByName(u"MediaBox")), "[0 0 841 592 ]");

  auto image = TPdfJpegImage().CreateImage(*smallJpeg());
  d.doc.AddXObject(u"PRJpegLand7", std::move(image));
  c->DrawXObject(28, 123, 785, 441, u"PRJpegLand7");
  c->DrawXObjectEx(28, 123.5, 785, 441.5625, 0, 0, 10, 20, u"PRJpegLand7");
  EXPECT_EQ(c->Contents()->Stream().ToString(),
            "/F0 10 Tf\nq\n785 0 0 441 28 123 cm\n/PRJpegLand7 Do\nQ\n"
            "q\n0 0 10 20 re\nW\nn\n785 0 0 441.56 28 123.5 cm\n/PRJpegLand7 Do\nQ\n");
  EXPECT_EQ(written(*c->Page()->PdfDictionaryByName(u"Resources")->PdfDictionaryByName(u"XObject")),
            "<<\r\n/PRJpegLand7 7 0 R\r\n>>");

  // A page without a MediaBox reads the default size and refuses a new one.
  c->Page()->RemoveItem(u"MediaBox");
  EXPECT_EQ(c->PageHeight(), 842);
  EXPECT_THROW(c->SetPageWidth(10), EPdfInvalidOperation);
}

TEST(PdfDocument, CatalogEntries) {
  Doc d;
  TPdfCatalog* root = d.doc.Root();
  root->SetPageMode(pmUseThumbs);
  root->SetPageLayout(plTwoColumnLeft);
  root->SetPageMode(pmFullScreen);  // changed in place, not moved
  root->SetViewerPreference({});    // an empty set adds nothing
  EXPECT_EQ(written(*root->Data()->PdfNameByName(u"PageMode")), "/FullScreen");
  EXPECT_EQ(root->Data()->GetItems(2)->Key(), u"PageMode");
  EXPECT_EQ(root->Data()->ValueByName(u"ViewerPreferences"), nullptr);
  root->SetViewerPreference({vpFitWindow, vpHideMenubar});
  root->SetNonFullScreenPageMode(pmUseOutlines);
  root->SetViewerPreference({vpFitWindow});
  root->SetNonFullScreenPageMode(pmFullScreen);
  EXPECT_EQ(written(*root->Data()->PdfDictionaryByName(u"ViewerPreferences")),
            "<<\r\n/FitWindow true\r\n>>");
  TPdfDictionary notPages;
  root->SetPages(&notPages);  // ignored: its Type is not Pages
  EXPECT_EQ(GetTypeName(root->Pages()), u"Pages");
}

TEST(PdfDocument, FailuresCarryTheirMessages) {
  TPdfDoc closed;
  ExpectThrowsExactly<EPdfInvalidOperation>([&] { closed.Canvas(); },
                                            "GetCanvas --Document is null");
  ExpectThrowsExactly<EPdfInvalidOperation>([&] { closed.Info(); },
                                            "GetInfo --this method can not use this state..");
  ExpectThrowsExactly<EPdfInvalidOperation>([&] { closed.Root(); },
                                            "GetRoot --this method can not use this state..");
  ExpectThrowsExactly<EPdfInvalidOperation>([&] { closed.GetFont("Arial"); },
                                            "GetFont --document is null.");
  ExpectThrowsExactly<EPdfInvalidOperation>([&] { closed.AddPage(); },
                                            "AddPage --current pages null.");
  ExpectThrowsExactly<EPdfInvalidOperation>(
      [&] {
        TMemoryStream s;
        closed.SaveToStream(s);
      },
      "SaveToStream --there is no document to save.");

  Doc d;  // open, no page yet
  ExpectThrowsExactly<EPdfInvalidOperation>([&] { d.doc.Canvas()->Page(); },
                                            "GetPage --the Page is nil");
  ExpectThrowsExactly<EPdfInvalidOperation>(
      [&] {
        TMemoryStream s;
        d.doc.SaveToStream(s);
      },
      "GetPage --the Page is nil");
  ExpectThrowsExactly<Exception>([&] { d.doc.CreateFont("Helvetica"); },
                                 "CreateFont --InvalidFontName:Helvetica");
  ExpectThrowsExactly<Exception>([&] { d.doc.GetFont("arial"); },
                                 "CreateFont --InvalidFontName:arial");
  ExpectThrowsExactly<EPdfInvalidOperation>([&] { d.doc.Xref()->AddObject(d.doc.Root()->Data()); },
                                            "AddObject --wrong object type.");
  ExpectThrowsExactly<EPdfInvalidOperation>(
      [&] { d.doc.Xref()->AddObject(CreateVirtual(1).get()); }, "AddObject --wrong object type.");
  d.doc.AddPage();
  ExpectThrowsExactly<EPdfInvalidValue>([&] { d.doc.Canvas()->DrawXObject(0, 0, 1, 1, u"nope"); },
                                        "DrawXObject --XObject not found: nope");
  ExpectThrowsExactly<EPdfInvalidValue>(
      [&] { d.doc.Canvas()->DrawXObjectEx(0, 0, 1, 1, 0, 0, 1, 1, u"nope"); },
      "DrawXObjectEx --XObject not found: nope");

  d.doc.AddXObject(u"Im1", TPdfJpegImage().CreateImage(*smallJpeg()));
  const int objects = d.doc.Xref()->ItemCount();
  ExpectThrowsExactly<Exception>(
      [&] { d.doc.AddXObject(u"Im1", TPdfJpegImage().CreateImage(*smallJpeg())); },
      "AddImage --the image named Im1 is already exists..");
  ExpectThrowsExactly<Exception>([&] { d.doc.AddXObject(u"Im2", std::make_unique<TPdfXObject>()); },
                                 "AddImage --the image is not valid TPdfImage..");
  ExpectThrowsExactly<Exception>(
      [&] {
        auto form = std::make_unique<TPdfXObject>();
        form->Attributes()->AddNameItem(u"Type", u"XObject");
        form->Attributes()->AddNameItem(u"Subtype", u"Form");
        d.doc.AddXObject(u"Im2", std::move(form));
      },
      "AddImage --the image is not valid TPdfImage..");
  EXPECT_EQ(d.doc.Xref()->ItemCount(), objects);  // nothing of the refused images stays

  ExpectThrowsExactly<EPdfInvalidValue>([&] { d.doc.RegisterXObject(nullptr, u"X"); },
                                        "RegisterXObject --AObject is null");
  TPdfXObject plain;
  ExpectThrowsExactly<EPdfInvalidValue>([&] { d.doc.RegisterXObject(&plain, u"X"); },
                                        "RegisterXObject --not XObject");
  auto other = TPdfJpegImage().CreateImage(*smallJpeg());
  ExpectThrowsExactly<EPdfInvalidValue>([&] { d.doc.RegisterXObject(other.release(), u"Im1"); },
                                        "RegisterXObject --dupulicate name: Im1");

  TPdfCanvasAttribute a;
  a.SetWordSpace(2);
  ExpectThrowsExactly<EPdfInvalidValue>([&] { a.SetWordSpace(-0.5f); },
                                        "SetWordSpace --invalid word space");
  EXPECT_EQ(a.WordSpace(), 2);
  a.SetCharSpace(-30);
  a.SetCharSpace(300);
  for (float bad : {-30.5f, 300.5f})
    ExpectThrowsExactly<EPdfInvalidValue>([&] { a.SetCharSpace(bad); },
                                          "SetCharSpace --invalid char space");
  EXPECT_EQ(a.CharSpace(), 300);
  EXPECT_THROW(a.SetFontSize(300.5f), EPdfInvalidValue);
  EXPECT_THROW(a.SetFontSize(-1), EPdfInvalidValue);
  EXPECT_THROW(a.SetHorizontalScaling(9), EPdfInvalidValue);
  EXPECT_THROW(a.SetHorizontalScaling(301), EPdfInvalidValue);
  EXPECT_THROW(a.SetLeading(-1), EPdfInvalidValue);
  EXPECT_THROW(a.SetLeading(301), EPdfInvalidValue);
  EXPECT_EQ(a.HorizontalScaling(), 100);
}

TEST(PdfDocument, FreeDocAndVirtualMode) {
  Doc d;
  d.doc.AddPage();
  d.doc.FreeDoc();
  EXPECT_FALSE(d.doc.HasDoc());
  d.doc.FreeDoc();  // nothing open: nothing happens
  d.doc.SetVirtualMode();
  EXPECT_TRUE(d.doc.HasDoc());
  d.doc.Canvas()->GSave();
  EXPECT_EQ(d.doc.Canvas()->Contents()->Stream().Size(), 0u);  // a virtual canvas writes nothing
}

// ---- Fonts ------------------------------------------------------------------------------

TEST(PdfFonts, RequestedOncePerDocumentWithResourceNamesInOrder) {
  Doc d;
  d.doc.AddPage();  // selects Arial: F0, object 6
  TPdfFont* arial = d.doc.GetFont("Arial");
  EXPECT_EQ(d.doc.GetFont("Arial"), arial);
  EXPECT_EQ(d.doc.Xref()->ItemCount(), 7);
  TPdfFont* times = d.doc.GetFont("Times-Roman");
  EXPECT_EQ(written(*times->Data()->PdfNameByName(u"Name")), "/F1");
  d.doc.Canvas()->SetFont("Arial", 10);  // same font and size: nothing written
  d.doc.Canvas()->SetFont("Times-Roman", 12.5);
  EXPECT_EQ(d.doc.Canvas()->Contents()->Stream().ToString(), "/F0 10 Tf\n/F1 12.5 Tf\n");
  EXPECT_EQ(
      written(
          *d.doc.Canvas()->Page()->PdfDictionaryByName(u"Resources")->PdfDictionaryByName(u"Font")),
      "<<\r\n/F0 6 0 R\r\n/F1 7 0 R\r\n>>");
  const std::string f = d.save();
  EXPECT_NE(
      f.find("6 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Encoding /WinAnsiEncoding\r\n"
             "/FirstChar 32\r\n/LastChar 255\r\n/BaseFont /Helvetica\r\n/Name "
             "/F0\r\n>>\r\nendobj\r\n"),
      std::string::npos);
  EXPECT_EQ(f.find("Widths"), std::string::npos);
}

TEST(PdfFonts, TheTwelveStandardFonts) {
  const std::pair<const char*, const char*> table[] = {
      {"FixedWidth", "Courier"},
      {"FixedWidth-Bold", "Courier-Bold"},
      {"FixedWidth-BoldItalic", "Courier-BoldOblique"},
      {"FixedWidth-Italic", "Courier-Oblique"},
      {"Arial", "Helvetica"},
      {"Arial-Bold", "Helvetica-Bold"},
      {"Arial-BoldItalic", "Helvetica-BoldOblique"},
      {"Arial-Italic", "Helvetica-Oblique"},
      {"Times-Roman", "Times-Roman"},
      {"Times-Bold", "Times-Bold"},
      {"Times-Italic", "Times-Italic"},
      {"Times-BoldItalic", "Times-BoldItalic"},
  };
  std::vector<std::string> names;
  for (const auto& [name, base] : table) names.push_back(name);
  EXPECT_EQ(TPdfRegistry::Instance().FontNames(), names);
  Doc d;
  for (const auto& [name, base] : table) {
    SCOPED_TRACE(name);
    TPdfFont* font = d.doc.GetFont(name);
    EXPECT_EQ(font->Name(), name);
    EXPECT_EQ(written(*font->Data()->PdfNameByName(u"BaseFont")), std::string("/") + base);
    EXPECT_EQ(font->Data()->PdfArrayByName(u"Widths")->ItemCount(), 224);
    EXPECT_GT(font->GetCharWidth("a", 1), 0);
    EXPECT_EQ(font->GetCharWidth("\x7F", 1), 0);
  }
  // Published metrics: Helvetica as documented, Courier fixed, Times' space narrower.
  TPdfFont* helvetica = d.doc.GetFont("Arial");
  const std::string codes = std::string(" Aa\xFF") + '\x7F' + '\x81' + '\x8D' + '\x8F' + '\x90' +
                            '\x9D' + '\xA0' + '\xAD';
  const int expected[] = {278, 667, 556, 500, 0, 0, 0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < codes.size(); ++i)
    EXPECT_EQ(helvetica->GetCharWidth(codes, static_cast<int>(i) + 1), expected[i]) << i;
  EXPECT_EQ(helvetica->GetCharWidth("W", 1), 944);
  EXPECT_EQ(d.doc.GetFont("Arial-Bold")->GetCharWidth("a", 1), 556);
  EXPECT_EQ(d.doc.GetFont("FixedWidth")->GetCharWidth("iW", 2), 600);
  EXPECT_EQ(d.doc.GetFont("Times-Roman")->GetCharWidth(" ", 1), 250);
  EXPECT_EQ(d.doc.GetFont("Times-Bold")->GetCharWidth("A", 1), 722);
  EXPECT_EQ(helvetica->GetCharWidth("a", 0), 0);  // out of range positions
  EXPECT_EQ(helvetica->GetCharWidth("a", 2), 0);
}

// ---- Images -----------------------------------------------------------------------------

TEST(PdfImages, JpegPassesThroughUnchanged) {
  const auto jpeg = smallJpeg(1, 1);
  Doc d;
  d.doc.AddPage();
  TPdfXObject* image = d.doc.AddXObject(u"Im0", CreatePdfImage(*jpeg, "Pdf-Jpeg"));
  EXPECT_EQ(image->ObjectNumber(), 7);
  const std::string data(jpeg->Bytes().begin(), jpeg->Bytes().end());
  EXPECT_EQ(written(*image), "7 0 R");
  TMemoryStream s;
  image->WriteValueToStream(s);
  EXPECT_EQ(s.ToString(),
            "7 0 obj\r\n<<\r\n/Length " + std::to_string(data.size()) +
                "\r\n/Filter [/DCTDecode ]\r\n/Type /XObject\r\n/Subtype /Image\r\n"
                "/ColorSpace /DeviceRGB\r\n/Width 1\r\n/Height 1\r\n/BitsPerComponent 8\r\n"
                "/Name /Im0\r\n>>\r\nstream\r\n" +
                data + "\nendstream\r\nendobj\r\n");
  EXPECT_EQ(data.substr(0, 2), "\xFF\xD8");
}

TEST(PdfImages, WrongPicturesAndNamesFail) {
  const auto bitmap =
      std::make_shared<const TBitmapGraphic>(1, 2, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6});
  ExpectThrowsExactly<EPdfInvalidValue>([&] { CreatePdfImage(*bitmap, "Pdf-Jpeg"); },
                                        "only jpeg image is allowed.");
  ExpectThrowsExactly<Exception>([&] { CreatePdfImage(*bitmap, "Pdf-Png"); },
                                 "AddImage --InvalidImageClassName:Pdf-Png");
  ExpectThrowsExactly<EPdfInvalidImageFormat>([&] { CreatePdfImage(*smallJpeg(), "Pdf-Bitmap"); },
                                              "only bitmap image is allowed.");
  auto raw = CreatePdfImage(*bitmap, "Pdf-Bitmap");
  EXPECT_EQ(written(*raw),
            "<<\r\n/Length 6\r\n/Filter []\r\n/Type /XObject\r\n/Subtype /Image\r\n/ColorSpace "
            "/DeviceRGB\r\n"
            "/Width 1\r\n/Height 2\r\n/BitsPerComponent "
            "8\r\n>>\r\nstream\r\n\x01\x02\x03\x04\x05\x06\nendstream");
  EXPECT_EQ(TPdfImageCreator().CreateImage(*bitmap), nullptr);

  for (const std::string& bad :
       {std::string(), std::string("\xFF\xD8"), std::string("GIF89a...."),
        std::string("\xFF\xD8\xFF\xD9", 4), std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)}) {
    EXPECT_THROW(TJpegGraphic(std::vector<std::uint8_t>(bad.begin(), bad.end())), EPdfInvalidValue);
  }
  EXPECT_THROW(TBitmapGraphic(2, 2, std::vector<std::uint8_t>(3)), EPdfInvalidValue);
  const auto jpeg = smallJpeg(37, 5);
  EXPECT_EQ(std::pair(jpeg->Width(), jpeg->Height()), std::pair(37, 5));
  EXPECT_EQ(jpeg->Components(), 3);
}

}  // namespace
