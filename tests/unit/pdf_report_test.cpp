#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <typeinfo>

#include "base/bitmap24.h"
#include "capture/jpeg_writer.h"
#include "capture/pdf_file_output.h"
#include "pdf/pdf_templates.h"
#include "pdf_test_support.h"

using namespace zol;
using namespace zol::pdf;
using zol::test::ExpectThrowsExactly;

namespace {

// The report of a fresh template holder, made deterministic.
struct Templates {
  test::FixedClock clock;
  test::FixedSuffixes suffixes;
  TF_PDF f;
  explicit Templates(std::vector<int> s = {7}) : suffixes(std::move(s)) {
    f.PReport1.SetClock(&clock);
    f.PReport1.SetNameSuffixSource(&suffixes);
  }
  // One page of the chosen template with the picture in its item of the given size.
  std::string write(bool landscape, std::shared_ptr<const TGraphic> picture, int w, int h) {
    TPRJpegImage& item = landscape ? f.PRJpegLand : f.PRJpegPort;
    item.SetPicture(std::move(picture));
    item.SetWidth(w);
    item.SetHeight(h);
    f.PReport1.BeginDoc();
    f.PReport1.Print(landscape ? f.PRPageLand : f.PRPagePort);
    TMemoryStream out;
    f.PReport1.EndDoc(out);
    return out.ToString();
  }
};

std::shared_ptr<const TJpegGraphic> jpegOf(const Bitmap24& b) {
  return std::make_shared<const TJpegGraphic>(encodeJpeg(b));
}

// Offsets listed in the cross-reference table, and the startxref value.
struct Xref {
  std::vector<long> offsets;
  long startxref = -1;
};
Xref readXref(const std::string& file) {
  Xref x;
  const std::size_t at = file.rfind("xref\r\n0 ");
  if (at == std::string::npos) return x;
  std::size_t p = file.find("\r\n", at + 6) + 2;
  while (p + 20 <= file.size() && (file[p + 17] == 'n' || file[p + 17] == 'f')) {
    if (file[p + 17] == 'n') x.offsets.push_back(std::stol(file.substr(p, 10)));
    p += 20;
  }
  const std::size_t s = file.rfind("startxref\r\n");
  if (s != std::string::npos) x.startxref = std::stol(file.substr(s + 11));
  return x;
}

std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// ---- Whole files ------------------------------------------------------------------------

TEST(PdfReportFile, LandscapeCaptureMatchesReference) {
  Templates t;
  const std::string actual = t.write(true, test::jpegFixture("blocks_1920x1080.jpg"), 785, 441);
  const std::string expected = test::readFile(test::dataFile("landscape_1920x1080_s7.pdf"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(test::firstDifference(actual, expected), std::string::npos)
      << test::whereTheyPart(actual, expected);

  const Xref x = readXref(actual);
  EXPECT_EQ(x.offsets, (std::vector<long>{11, 111, 296, 361, 570, 691, 837}));
  for (std::size_t i = 0; i < x.offsets.size(); ++i)
    EXPECT_EQ(actual.compare(x.offsets[i], 9, std::to_string(i + 1) + " 0 obj\r\n"), 0) << i + 1;
  ASSERT_GT(x.startxref, 0);
  EXPECT_EQ(actual.compare(x.startxref, 6, "xref\r\n"), 0);
  EXPECT_EQ(actual.compare(x.startxref - 8, 8, "endobj\r\n"), 0);  // directly after object 7
  EXPECT_EQ(t.f.PReport1.PageNumber(), 1);
  EXPECT_EQ(t.f.PReport1.GetPdfDoc(), nullptr);
}

TEST(PdfReportFile, PortraitCaptureMatchesReference) {
  Templates t({0});
  const std::string actual = t.write(false, test::jpegFixture("blocks_1080x1920.jpg"), 441, 785);
  const std::string expected = test::readFile(test::dataFile("portrait_1080x1920_s0.pdf"));
  EXPECT_EQ(test::firstDifference(actual, expected), std::string::npos)
      << test::whereTheyPart(actual, expected);
  EXPECT_NE(actual.find("/MediaBox [0 0 592 841 ]\r\n"), std::string::npos);
  EXPECT_NE(actual.find("q\n441 0 0 785 28 28 cm\n/PRJpegPort0 Do\nQ\n"), std::string::npos);
}

// Each further digit of the suffix moves object 5 one byte and objects 6 and 7 two bytes.
TEST(PdfReportFile, SuffixDigitsMoveTheLaterObjects) {
  const struct {
    int suffix;
    const char* name;
  } cases[] = {
      {0, "PRJpegLand0"}, {7, "PRJpegLand7"}, {42, "PRJpegLand42"}, {65534, "PRJpegLand65534"}};
  const auto jpeg = test::jpegFixture("blocks_1920x1080.jpg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    Templates t({c.suffix});
    const std::string file = t.write(true, jpeg, 785, 441);
    const long extra = static_cast<long>(std::string(c.name).size()) - 11;
    const Xref x = readXref(file);
    EXPECT_EQ(x.offsets, (std::vector<long>{11, 111, 296, 361, 570 + extra, 691 + 2 * extra,
                                            837 + 2 * extra}));
    EXPECT_EQ(count(file, std::string("/") + c.name), 3u);  // page resources, content, image Name
    EXPECT_NE(file.find("/Length " + std::to_string(52 + extra) + "\r\n"), std::string::npos);
    EXPECT_EQ(file.compare(x.startxref, 4, "xref"), 0);
  }
  Templates port({65534});
  const std::string p = port.write(false, test::jpegFixture("blocks_1080x1920.jpg"), 441, 785);
  EXPECT_NE(p.find("/PRJpegPort65534 7 0 R\r\n"), std::string::npos);
  EXPECT_NE(p.find("/Name /PRJpegPort65534\r\n"), std::string::npos);
}

TEST(PdfReportFile, SecondRunOnTheSameTemplatesHasOneImageAndOnePage) {
  Templates t({7, 9});
  const std::string first = t.write(true, test::jpegFixture("blocks_1920x1080.jpg"), 785, 441);
  Bitmap24 small(785, 536);
  const std::string second = t.write(true, jpegOf(small), 785, 536);
  for (const std::string* f : {&first, &second}) {
    EXPECT_EQ(count(*f, "/Subtype /Image"), 1u);
    EXPECT_EQ(count(*f, "/Type /Page\r\n"), 1u);
    EXPECT_EQ(count(*f, " 0 obj\r\n"), 7u);
    EXPECT_NE(f->find("/Count 1\r\n"), std::string::npos);
  }
  EXPECT_NE(second.find("/Width 785\r\n/Height 536\r\n"), std::string::npos);
  EXPECT_NE(second.find("785 0 0 536 28 28 cm\n/PRJpegLand9 Do\n"), std::string::npos);
  EXPECT_NE(second.find("/MediaBox [0 0 841 592 ]"), std::string::npos);
  EXPECT_EQ(t.f.PReport1.PageNumber(), 1);
}

// The cm line follows the item: x 28, y = page height - 28 - item height.
TEST(PdfReportFile, ItemRectangleBecomesTheCmLine) {
  const struct {
    bool landscape;
    int w, h;
    const char* cm;
  } cases[] = {
      {true, 785, 536, "785 0 0 536 28 28 cm"},   {true, 785, 441, "785 0 0 441 28 123 cm"},
      {true, 714, 536, "714 0 0 536 28 28 cm"},   {false, 441, 785, "441 0 0 785 28 28 cm"},
      {false, 536, 670, "536 0 0 670 28 143 cm"}, {false, 536, 785, "536 0 0 785 28 28 cm"},
  };
  const auto jpeg = jpegOf(Bitmap24(16, 8));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cm);
    Templates t;
    const std::string f = t.write(c.landscape, jpeg, c.w, c.h);
    EXPECT_NE(f.find(std::string("q\n") + c.cm + "\n"), std::string::npos);
    EXPECT_NE(f.find(c.landscape ? "/MediaBox [0 0 841 592 ]" : "/MediaBox [0 0 592 841 ]"),
              std::string::npos);
    EXPECT_NE(f.find("/Width 16\r\n/Height 8\r\n"), std::string::npos);
  }
}

TEST(PdfReportFile, ItemsThatPrintNothing) {
  Templates t;
  // Not printable.
  t.f.PRJpegLand.SetPrintable(false);
  std::string f = t.write(true, jpegOf(Bitmap24(4, 4)), 100, 30);
  EXPECT_NE(f.find("/Length 10\r\n/Filter []\r\n>>\r\nstream\r\n/F0 10 Tf\n\nendstream"),
            std::string::npos);
  EXPECT_EQ(count(f, " 0 obj\r\n"), 6u);
  EXPECT_NE(f.find("xref\r\n0 7\r\n"), std::string::npos);
  EXPECT_NE(f.find("/XObject <<\r\n>>"), std::string::npos);
  // Empty picture.
  t.f.PRJpegLand.SetPrintable(true);
  f = t.write(true, nullptr, 100, 30);
  EXPECT_EQ(count(f, " 0 obj\r\n"), 6u);
  EXPECT_NE(f.find("xref\r\n0 7\r\n"), std::string::npos);
}

TEST(PdfReportFile, UnstretchedPictureIsClippedAtItsOwnSize) {
  Templates t;
  t.f.PRJpegLand.SetStretch(false);
  const std::string f = t.write(true, jpegOf(Bitmap24(300, 200)), 100, 30);
  // Item (28, 28, 128, 58) on a page 592 high: picture at y = 592 - 28 - 200, clip at y = 534.
  EXPECT_NE(
      f.find("/F0 10 Tf\nq\n28 534 100 30 re\nW\nn\n300 0 0 200 28 364 cm\n/PRJpegLand7 Do\nQ\n"),
      std::string::npos);
}

TEST(PdfReportFile, SharedImageIsRegisteredOncePerDocument) {
  Templates t;
  t.f.PRJpegLand.SetSharedImage(true);
  t.f.PRJpegLand.SetPicture(jpegOf(Bitmap24(8, 8)));
  t.f.PReport1.BeginDoc();
  t.f.PReport1.Print(t.f.PRPageLand);
  t.f.PReport1.Print(t.f.PRPageLand);
  TMemoryStream out;
  t.f.PReport1.EndDoc(out);
  const std::string f = out.ToString();
  EXPECT_EQ(count(f, "/Subtype /Image"), 1u);
  EXPECT_EQ(count(f, "/Type /Page\r\n"), 2u);
  EXPECT_EQ(count(f, "/PRJpegLand Do\n"), 2u);
  EXPECT_NE(f.find("/Count 2\r\n"), std::string::npos);
  EXPECT_EQ(t.f.PReport1.PageNumber(), 2);
  EXPECT_EQ(t.suffixes.draws, 0);
}

TEST(PdfReportFile, TakenRandomNamesAreDrawnAgain) {
  {
    Templates t({7, 7, 8});
    t.f.PRJpegLand.SetPicture(jpegOf(Bitmap24(8, 8)));
    t.f.PReport1.BeginDoc();
    t.f.PReport1.Print(t.f.PRPageLand);
    t.f.PReport1.Print(t.f.PRPageLand);
    EXPECT_NE(t.f.PReport1.GetPdfDoc()->GetXObject(u"PRJpegLand8"), nullptr);
    EXPECT_EQ(t.suffixes.draws, 3);
  }
  {
    Templates t({7});
    t.f.PRJpegLand.SetPicture(jpegOf(Bitmap24(8, 8)));
    t.f.PReport1.BeginDoc();
    t.f.PReport1.Print(t.f.PRPageLand);
    ExpectThrowsExactly<Exception>([&] { t.f.PReport1.Print(t.f.PRPageLand); },
                                   "image count over max value..");
    EXPECT_EQ(t.suffixes.draws, 1 + 65535);
  }
}

// Rectangles compose through nested panels; a layout panel's BeforePrint may move them, and
// the page's and panels' events see the report canvas.
TEST(PdfReportFile, NestedPanelsAndPrintEvents) {
  Templates t;
  TPRPage page("page");
  page.SetBounds(0, 0, 400, 300);
  TPRLayoutPanel outer("outer");
  outer.SetParent(&page);
  outer.SetBounds(10, 20, 200, 200);
  TPRPanel inner("inner");
  inner.SetParent(&outer);
  inner.SetBounds(5, 5, 100, 100);
  TPRJpegImage item("pic");
  item.SetParent(&inner);
  item.SetBounds(1, 2, 30, 40);
  item.SetPicture(jpegOf(Bitmap24(3, 4)));
  TPRItem hidden("hidden");
  hidden.SetParent(&inner);
  hidden.SetPrintable(false);

  std::vector<std::string> events;
  page.OnPrintPage = [&](TPRPage& sender, TPRCanvas& canvas) {
    events.push_back("page " + sender.Name() + " " + std::to_string(canvas.PageWidth()) + "x" +
                     std::to_string(canvas.PageHeight()));
  };
  outer.BeforePrint = [&](TPRLayoutPanel&, TPRCanvas&, TRect& r) {
    events.push_back("before " + std::to_string(r.Left) + "," + std::to_string(r.Top));
    r.Left += 100;
  };
  outer.AfterPrint = [&](TPRLayoutPanel&, TPRCanvas&, const TRect& r) {
    events.push_back("after " + std::to_string(r.Left) + "," + std::to_string(r.Top));
  };
  t.f.PReport1.BeginDoc();
  t.f.PReport1.Print(page);
  TMemoryStream out;
  t.f.PReport1.EndDoc(out);
  EXPECT_EQ(events,
            (std::vector<std::string>{"page page 400x300", "before 10,20", "after 110,20"}));
  // Item rectangle: left 110 + 5 + 1 = 116, top 20 + 5 + 2 = 27, bottom 67; y = 300 - 67.
  EXPECT_NE(out.ToString().find("/F0 10 Tf\nq\n30 0 0 40 116 233 cm\n/pic Do\nQ\n"),
            std::string::npos);
  EXPECT_NE(out.ToString().find("/MediaBox [0 0 400 300 ]"), std::string::npos);
  EXPECT_EQ(inner.Page(), &page);
  EXPECT_EQ(outer.Children(), (std::vector<TPRControl*>{&inner}));
}

// ---- Report states and failures ---------------------------------------------------------

TEST(PdfReport, FailuresCarryTheirMessages) {
  Templates t;
  TPReport& r = t.f.PReport1;
  ExpectThrowsExactly<EInvalidOperation>(
      [&] {
        TMemoryStream s;
        r.EndDoc(s);
      },
      "document is null..");
  ExpectThrowsExactly<EInvalidOperation>([&] { r.EndDoc(); }, "document is null..");
  ExpectThrowsExactly<EPdfInvalidOperation>([&] { r.Print(t.f.PRPageLand); },
                                            "Print --document is null.");
  r.BeginDoc();
  r.Print(t.f.PRPageLand);
  TMemoryStream s;
  r.EndDoc(s);
  ExpectThrowsExactly<EInvalidOperation>([&] { r.EndDoc(s); }, "document is null..");

  r.BeginDoc();
  const std::pair<std::function<void()>, const char*> whileOpen[] = {
      {[&] { r.SetAuthor(u"a"); }, "SetAuthor --invalid operation."},
      {[&] { r.SetCreator(u"a"); }, "SetCreator --invalid operation."},
      {[&] { r.SetKeywords(u"a"); }, "SetKeyWords --invalid operation."},
      {[&] { r.SetSubject(u"a"); }, "SetSubject --invalid operation."},
      {[&] { r.SetTitle(u"a"); }, "SetTitle --invalid operation."},
      {[&] { r.SetPageLayout(plOneColumn); }, "SetPageLayout --invalid operation."},
      {[&] { r.SetPageMode(pmUseThumbs); }, "SetPageMode --invalid operation."},
      {[&] { r.SetNonFullScreenPageMode(pmUseThumbs); },
       "SetNonFullScreenPageMode --invalid operation."},
      {[&] { r.SetUseOutlines(true); }, "SetUseOutlines --invalid operation."},
      {[&] { r.SetViewerPreference({vpFitWindow}); }, "SetViewerPreference --invalid operation."},
  };
  for (const auto& [call, message] : whileOpen) {
    SCOPED_TRACE(message);
    ExpectThrowsExactly<EPdfInvalidOperation>(call, message);
  }
  r.Abort();
  EXPECT_EQ(r.GetPdfDoc(), nullptr);
  r.Abort();          // nothing open: nothing happens
  r.SetAuthor(u"x");  // idle again: accepted

  // Placement rules.
  TPRJpegImage item("item");
  TPRPage page("page");
  ExpectThrowsExactly<Exception>([&] { item.SetParent(&page); },
                                 "this component must set on TPRPanel");
  TPRLayoutPanel panel("panel");
  ExpectThrowsExactly<Exception>([&] { panel.SetParent(&t.f.PRJpegLand); },
                                 "this component must set on TPRPage or TPRPanel");
  panel.SetParent(&page);
  item.SetParent(&panel);
  EXPECT_EQ(panel.Page(), &page);

  // Only JPEG pictures; the old picture stays.
  const auto jpeg = jpegOf(Bitmap24(2, 2));
  item.SetPicture(jpeg);
  auto bitmap = std::make_shared<const TBitmapGraphic>(1, 1, std::vector<std::uint8_t>{1, 2, 3});
  ExpectThrowsExactly<Exception>([&] { item.SetPicture(bitmap); }, "only jpeg image is allowed.");
  EXPECT_EQ(item.Picture().Graphic(), jpeg);
  item.SetPicture(std::shared_ptr<const TGraphic>());
  EXPECT_TRUE(item.Picture().Empty());
}

TEST(PdfReport, BeginDocDiscardsAnOpenDocumentAndInfoTextsAreWritten) {
  Templates t;
  TPReport& r = t.f.PReport1;
  r.SetAuthor(u"\u3042");
  r.SetTitle(u"T(1)");
  r.SetPageLayout(plOneColumn);
  r.SetNonFullScreenPageMode(pmUseOutlines);
  r.SetViewerPreference({vpHideToolbar, vpCenterWindow});
  r.BeginDoc();
  TPdfDoc* first = r.GetPdfDoc();
  r.Print(t.f.PRPagePort);
  r.BeginDoc();
  EXPECT_EQ(r.PageNumber(), 0);
  r.Print(t.f.PRPagePort);
  TMemoryStream out;
  r.EndDoc(out);
  (void)first;
  const std::string f = out.ToString();
  EXPECT_EQ(count(f, "/Type /Page\r\n"), 1u);
  EXPECT_NE(f.find("/PageMode /UseNone\r\n/PageLayout /OneColumn\r\n/ViewerPreferences <<\r\n"
                   "/NonFullScreenPageMode /UseOutlines\r\n/HideToolbar true\r\n/CenterWindow "
                   "true\r\n>>\r\n"),
            std::string::npos);
  EXPECT_NE(f.find("/Producer (ZolPdf version 0.9.0)\r\n/Author <FEFF3042>\r\n/CreationDate "
                   "(D:20261215045100)\r\n"
                   "/Creator ()\r\n/Keywords ()\r\n/Subject ()\r\n/Title (T\\(1\\))\r\n/ModDate "
                   "(D:20261215045100)\r\n>>"),
            std::string::npos);
}

// ---- Files on disk ----------------------------------------------------------------------

TEST(PdfReportFile, EndDocReplacesAnExistingFileCompletely) {
  test::TempDir dir;
  const std::string path = dir.file("capture.pdf");
  test::writeFile(path, std::string(200000, 'x'));
  Templates t;
  t.f.PReport1.SetFileName(path);
  t.f.PRJpegLand.SetPicture(test::jpegFixture("blocks_1920x1080.jpg"));
  t.f.PRJpegLand.SetWidth(785);
  t.f.PRJpegLand.SetHeight(441);
  t.f.PReport1.BeginDoc();
  t.f.PReport1.Print(t.f.PRPageLand);
  t.f.PReport1.EndDoc();
  const std::string expected = test::readFile(test::dataFile("landscape_1920x1080_s7.pdf"));
  const std::string actual = test::readFile(path);
  EXPECT_EQ(test::firstDifference(actual, expected), std::string::npos)
      << test::whereTheyPart(actual, expected);
  EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"capture.pdf"});
}

TEST(PdfReportFile, FailedWriteKeepsTheOlderFileAndTheOpenDocument) {
  test::TempDir dir;
  {
    Templates t;
    t.f.PReport1.SetFileName(dir.file("missing/capture.pdf"));
    t.f.PReport1.BeginDoc();
    t.f.PReport1.Print(t.f.PRPagePort);
    try {
      t.f.PReport1.EndDoc();
      ADD_FAILURE() << "no error for a missing folder";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("missing/capture.pdf"), std::string::npos) << e.what();
    }
    EXPECT_NE(t.f.PReport1.GetPdfDoc(), nullptr);  // discarded by the next BeginDoc
    t.f.PReport1.BeginDoc();
    EXPECT_EQ(t.f.PReport1.PageNumber(), 0);
  }
  // A full disk, made real with a file-size limit in a child process.
  const std::string path = dir.file("capture.pdf");
  test::writeFile(path, "older capture");
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Templates t;
    t.f.PReport1.SetFileName(path);
    t.f.PRJpegLand.SetPicture(test::jpegFixture("blocks_1920x1080.jpg"));
    t.f.PReport1.BeginDoc();
    t.f.PReport1.Print(t.f.PRPageLand);
    try {
      t.f.PReport1.EndDoc();
    } catch (const std::runtime_error&) {
      ::_exit(t.f.PReport1.GetPdfDoc() ? 3 : 4);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  EXPECT_EQ(test::readFile(path), "older capture");
  EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"capture.pdf"});
}

// ---- PDF file output --------------------------------------------------------------------

TEST(PdfPictureItemSize, FillsThePanelKeepingTheAspect) {
  const struct {
    int w, h;
    bool landscape;
    int itemW, itemH;
  } cases[] = {
      {1920, 1080, true, 785, 441},  {1366, 768, true, 785, 441},   {1024, 768, true, 714, 536},
      {1000, 1000, true, 536, 536},  {1080, 1920, false, 441, 785}, {800, 1000, false, 536, 670},
      {1072, 1570, false, 536, 785}, {785, 536, true, 785, 536},    {1, 1, true, 536, 536},
      {32768, 1, true, 785, 0},      {1, 32768, false, 0, 785},     {32768, 32768, true, 536, 536},
      {1571, 1072, true, 785, 535},  // just wider than 785/536: the width rule
      {1570, 1072, true, 785, 536},  {999, 1000, false, 536, 536},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const PdfPictureItemSize s = pdfPictureItemSize(c.w, c.h);
    EXPECT_EQ(std::tuple(s.landscape, s.width, s.height),
              std::tuple(c.landscape, c.itemW, c.itemH));
  }
  for (auto [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-3, 4}})
    EXPECT_THROW(pdfPictureItemSize(w, h), std::invalid_argument);
}

TEST(PdfFileOutput, WritesTheChosenTemplateWithTheSizedItem) {
  test::TempDir dir;
  TF_PDF templates;
  const struct {
    int w, h;
    const char* cm;
    const char* box;
  } cases[] = {
      {64, 36, "785 0 0 441 28 123 cm", "[0 0 841 592 ]"},
      {36, 64, "441 0 0 785 28 28 cm", "[0 0 592 841 ]"},
      {50, 50, "536 0 0 536 28 28 cm", "[0 0 841 592 ]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cm);
    const std::string path = dir.file("20261215-045100.pdf");
    writePdfCapture(Bitmap24(c.w, c.h), path, templates);
    const std::string f = test::readFile(path);
    EXPECT_EQ(f.compare(0, 11, "%PDF-1.2 \r\n"), 0);
    EXPECT_NE(f.find(c.cm), std::string::npos);
    EXPECT_NE(f.find(c.box), std::string::npos);
    EXPECT_NE(
        f.find("/Width " + std::to_string(c.w) + "\r\n/Height " + std::to_string(c.h) + "\r\n"),
        std::string::npos);
    EXPECT_EQ(count(f, "/Subtype /Image"), 1u);
    // The image data is the JPEG of the capture, byte for byte.
    const std::vector<std::uint8_t> jpeg = encodeJpeg(Bitmap24(c.w, c.h));
    EXPECT_NE(f.find("stream\r\n" + std::string(jpeg.begin(), jpeg.end()) + "\nendstream"),
              std::string::npos);
  }
  EXPECT_EQ(templates.PReport1.FileName(), dir.file("20261215-045100.pdf"));
  // The item of the template not chosen keeps what the earlier job gave it.
  EXPECT_EQ(templates.PRJpegPort.Width(), 441);
  EXPECT_EQ(templates.PRJpegLand.Width(), 536);
  EXPECT_EQ(templates.PRJpegLand.Left(), 0);
  EXPECT_EQ(templates.PRJpegLand.Top(), 0);
  EXPECT_EQ(test::listFolder(dir.path()).size(), 1u);
}

TEST(PdfTemplates, HoldTheDocumentedValues) {
  TF_PDF f;
  EXPECT_EQ(f.PReport1.FileName(), "default.pdf");
  const struct {
    const TPRControl* c;
    const TPRControl* parent;
    int l, t, w, h;
  } cases[] = {
      {&f.PRPagePort, nullptr, 24, 224, 592, 841},   {&f.PRLPort, &f.PRPagePort, 28, 28, 536, 785},
      {&f.PRJpegPort, &f.PRLPort, 0, 0, 100, 30},    {&f.PRPageLand, nullptr, 260, 8, 841, 592},
      {&f.PRLLand, &f.PRPageLand, 28, 28, 785, 536}, {&f.PRJpegLand, &f.PRLLand, 0, 0, 100, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c->Name());
    EXPECT_EQ(c.c->Parent(), c.parent);
    EXPECT_EQ(std::tuple(c.c->Left(), c.c->Top(), c.c->Width(), c.c->Height()),
              std::tuple(c.l, c.t, c.w, c.h));
  }
  for (const TPRJpegImage* item : {&f.PRJpegPort, &f.PRJpegLand}) {
    EXPECT_FALSE(item->SharedImage());
    EXPECT_TRUE(item->Stretch());
    EXPECT_TRUE(item->Printable());
    EXPECT_TRUE(item->Picture().Empty());
  }
  EXPECT_EQ(f.PRPagePort.MarginTop(), 32);
  EXPECT_EQ(f.PRPageLand.MarginBottom(), 32);
}

}  // namespace
