// Independent PDF readers (qpdf, poppler) accept the files and see what the writer meant:
// one page, one RGB JPEG image of the picture's size, drawn where the cm line puts it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "base/bitmap24.h"
#include "capture/jpeg_writer.h"
#include "capture/pdf_file_output.h"
#include "pdf/pdf_templates.h"
#include "pdf_test_support.h"

using namespace zol;
using namespace zol::pdf;

namespace {

bool haveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_TOOLS(...)               \
  for (const char* tool : {__VA_ARGS__}) \
    if (!haveTool(tool))                 \
      GTEST_SKIP() << tool << " is not installed (scripts/test installs qpdf and poppler-utils)";

// Runs a command, returning its exit status and standard output.
std::pair<int, std::string> run(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return {-1, out};
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The value of a "Key:   value" line of pdfinfo, trimmed.
std::string infoField(const std::string& info, const std::string& key) {
  std::istringstream lines(info);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, key.size() + 1, key + ":") != 0) continue;
    const std::size_t v = line.find_first_not_of(' ', key.size() + 1);
    return v == std::string::npos ? std::string() : line.substr(v);
  }
  return "(missing)";
}

// The landscape or portrait file for a picture, written through the templates to disk.
std::string writeFile(const test::TempDir& dir, const std::string& name, bool landscape,
                      std::shared_ptr<const TGraphic> picture, int w, int h, int suffix) {
  test::FixedClock clock;
  test::FixedSuffixes suffixes({suffix});
  TF_PDF f;
  f.PReport1.SetClock(&clock);
  f.PReport1.SetNameSuffixSource(&suffixes);
  f.PReport1.SetFileName(dir.file(name));
  TPRJpegImage& item = landscape ? f.PRJpegLand : f.PRJpegPort;
  item.SetPicture(std::move(picture));
  item.SetWidth(w);
  item.SetHeight(h);
  f.PReport1.BeginDoc();
  f.PReport1.Print(landscape ? f.PRPageLand : f.PRPagePort);
  f.PReport1.EndDoc();
  return dir.file(name);
}

struct Ppm {
  int width = 0, height = 0;
  std::string pixels;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
            static_cast<unsigned char>(pixels[i + 2])};
  }
};

Ppm readPpm(const std::string& path) {
  Ppm p;
  const std::string data = test::readFile(path);
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return {};
  p.pixels = data.substr(static_cast<std::size_t>(in.tellg()));
  if (p.pixels.size() < static_cast<std::size_t>(p.width) * p.height * 3) return {};
  return p;
}

// The block colours of the fixtures, row by row (tests/tools/make_pdf_reference.py).
constexpr std::array<std::array<int, 3>, 12> kBlocks = {{
    {255, 0, 0},
    {0, 255, 0},
    {0, 0, 255},
    {255, 255, 0},
    {0, 255, 255},
    {255, 0, 255},
    {255, 255, 255},
    {0, 0, 0},
    {255, 128, 0},
    {128, 0, 255},
    {128, 128, 128},
    {0, 128, 128},
}};

void expectNear(const std::array<int, 3>& actual, const std::array<int, 3>& expected, int x,
                int y) {
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(actual[c], expected[c], 40) << "pixel (" << x << ", " << y << ") channel " << c;
}

TEST(PdfReaders, QpdfAcceptsTheFiles) {
  REQUIRE_TOOLS("qpdf");
  test::TempDir dir;
  const auto land = test::jpegFixture("blocks_1920x1080.jpg");
  const std::string files[] = {
      test::dataFile("landscape_1920x1080_s7.pdf"),
      test::dataFile("portrait_1080x1920_s0.pdf"),
      writeFile(dir, "s65534.pdf", true, land, 785, 441, 65534),
      writeFile(dir, "tiny.pdf", false,
                std::make_shared<const TJpegGraphic>(encodeJpeg(Bitmap24(1, 1))), 536, 536, 3),
  };
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    const auto [status, out] = run("qpdf --check " + quoted(f));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
  }
}

TEST(PdfReaders, PopplerSeesOnePageAndOneRgbJpegOfThePictureSize) {
  REQUIRE_TOOLS("pdfimages", "pdfinfo");
  test::TempDir dir;
  TF_PDF templates;
  const struct {
    int w, h;
    const char* pageSize;
  } cases[] = {
      {1920, 1080, "841 x 592 pts"}, {1080, 1920, "592 x 841 pts"}, {333, 333, "841 x 592 pts"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const std::string path = dir.file("capture.pdf");
    writePdfCapture(Bitmap24(c.w, c.h), path, templates);

    const auto [infoStatus, info] = run("pdfinfo " + quoted(path));
    EXPECT_EQ(infoStatus, 0) << info;
    EXPECT_EQ(infoField(info, "Pages"), "1");
    EXPECT_EQ(infoField(info, "Page size"), c.pageSize);
    EXPECT_EQ(infoField(info, "Producer"), "ZolPdf version 0.9.0");

    const auto [status, list] = run("pdfimages -list " + quoted(path));
    EXPECT_EQ(status, 0) << list;
    std::istringstream lines(list);
    std::string line;
    int images = 0;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string page, num, type, width, height, color, comp, bpc, enc;
      if (!(fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc) ||
          type != "image")
        continue;
      ++images;
      EXPECT_EQ(width, std::to_string(c.w));
      EXPECT_EQ(height, std::to_string(c.h));
      EXPECT_EQ(color, "rgb");
      EXPECT_EQ(comp, "3");
      EXPECT_EQ(bpc, "8");
      EXPECT_EQ(enc, "jpeg");
    }
    EXPECT_EQ(images, 1) << list;
  }
}

TEST(PdfReaders, ExtractedImageIsTheJpegFileUnchanged) {
  REQUIRE_TOOLS("pdfimages");
  test::TempDir dir;
  const auto [status, out] =
      run("pdfimages -j " + quoted(test::dataFile("landscape_1920x1080_s7.pdf")) + " " +
          quoted(dir.file("img")));
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(test::readFile(dir.file("img-000.jpg")),
            test::readFile(test::dataFile("blocks_1920x1080.jpg")));
}

// Renders the page at 72 dpi (one pixel per point) and finds each coloured block of the
// picture where the cm line puts it: x from 28, y from 28 below the page's top edge.
TEST(PdfReaders, RenderedPageShowsThePictureWhereTheCmLinePutsIt) {
  REQUIRE_TOOLS("pdftoppm");
  test::TempDir dir;
  const struct {
    const char* file;
    int pageW, pageH, itemW, itemH, cols, rows;
  } cases[] = {
      {"landscape_1920x1080_s7.pdf", 841, 592, 785, 441, 4, 3},
      {"portrait_1080x1920_s0.pdf", 592, 841, 441, 785, 3, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto [status, out] = run("pdftoppm -r 72 -singlefile " + quoted(test::dataFile(c.file)) +
                                   " " + quoted(dir.file("page")));
    ASSERT_EQ(status, 0) << out;
    const Ppm page = readPpm(dir.file("page.ppm"));
    ASSERT_EQ(std::pair(page.width, page.height), std::pair(c.pageW, c.pageH));
    for (int r = 0; r < c.rows; ++r) {
      for (int col = 0; col < c.cols; ++col) {
        const int x = 28 + (2 * col + 1) * c.itemW / (2 * c.cols);
        const int y = 28 + (2 * r + 1) * c.itemH / (2 * c.rows);
        expectNear(page.at(x, y), kBlocks[r * c.cols + col], x, y);
      }
    }
    // Just inside the picture's corners the corner blocks show; outside it the page is white.
    expectNear(page.at(30, 30), kBlocks[0], 30, 30);
    const int right = 28 + c.itemW, bottom = 28 + c.itemH;
    expectNear(page.at(right - 3, bottom - 3), kBlocks[c.rows * c.cols - 1], right - 3, bottom - 3);
    for (auto [x, y] : {std::pair{25, 25}, std::pair{right + 3, 40}, std::pair{40, bottom + 3},
                        std::pair{c.pageW - 5, c.pageH - 5}})
      expectNear(page.at(x, y), {255, 255, 255}, x, y);
  }
}

}  // namespace
