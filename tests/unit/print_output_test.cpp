#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/error_text.h"
#include "capture/print_output.h"
#include "platform/print/printer.h"

namespace zol {
namespace {

// Records every call in one log shared with the preview, so that the order is visible.
class FakePrinter final : public Printer {
 public:
  explicit FakePrinter(std::vector<std::string>& log) : log_(log) {}

  bool noPrinter = false;
  bool refuse = false;
  std::string failIn;  // name of the call that throws
  const Bitmap24* drawnPicture = nullptr;

  void setOrientation(PageOrientation o) override {
    log_.push_back(o == PageOrientation::Portrait ? "orientation portrait"
                                                  : "orientation landscape");
    if (noPrinter) throw std::runtime_error("no printer");
    orientation_ = o;
  }
  void setPaperA4() override { log_.push_back("A4"); }
  PrinterMetrics metrics() override {
    log_.push_back("metrics");
    maybeFail("metrics");
    // A4 at 600 dpi, printable area 100 pixels in, turned with the orientation.
    if (orientation_ == PageOrientation::Portrait) return {600, 600, 4960, 7016, 100, 100};
    return {600, 600, 7016, 4960, 100, 100};
  }
  bool beginDoc(const std::string& title) override {
    log_.push_back("begin " + title);
    maybeFail("beginDoc");
    return !refuse;
  }
  void drawImage(const Bitmap24& picture, int x, int y, int width, int height) override {
    drawnPicture = &picture;
    log_.push_back("draw " + std::to_string(x) + "," + std::to_string(y) + " " +
                   std::to_string(width) + "x" + std::to_string(height));
    maybeFail("drawImage");
  }
  void endDoc() override {
    log_.push_back("end");
    maybeFail("endDoc");
    if (!refusedBySpooler.empty()) throw UserError(refusedBySpooler);
  }
  std::string refusedBySpooler;  // endDoc throws this text
  void abortDoc() override { log_.push_back("abort"); }

 private:
  void maybeFail(const char* call) {
    if (failIn == call) throw std::runtime_error(std::string(call) + " failed");
  }
  std::vector<std::string>& log_;
  PageOrientation orientation_ = PageOrientation::Portrait;
};

class FakePreview final : public Preview {
 public:
  explicit FakePreview(std::vector<std::string>& log) : log_(log) {}
  void setPicture(const Bitmap24&) override { log_.push_back("preview picture"); }
  void setPathLine(const std::string& text) override { log_.push_back("path '" + text + "'"); }
  void show() override { log_.push_back("show"); }
  void bringToFront() override { log_.push_back("to front"); }
  void hide() override { log_.push_back("hide"); }

 private:
  std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

const std::string kName = "20210409-142530";

TEST(PrintOutput, PrintsOnePageInTheOrientationOfThePicture) {
  const struct {
    int w, h;
    bool half;
    Log expected;
  } cases[] = {
      {1080,
       1920,
       false,
       {"orientation portrait", "A4", "path ''", "show", "to front", "metrics",
        "begin ScreenShot20210409-142530", "draw 136,136 3680x6543", "end", "hide"}},
      {1080,
       1920,
       true,
       {"orientation portrait", "A4", "path ''", "show", "to front", "metrics",
        "begin ScreenShot20210409-142530", "draw 136,136 1840x3271", "end", "hide"}},
      // The metrics are read after the orientation is set: landscape paper here.
      {1920,
       1080,
       false,
       {"orientation landscape", "A4", "path ''", "show", "to front", "metrics",
        "begin ScreenShot20210409-142530", "draw 136,136 6543x3680", "end", "hide"}},
      {1920,
       1080,
       true,
       {"orientation landscape", "A4", "path ''", "show", "to front", "metrics",
        "begin ScreenShot20210409-142530", "draw 136,136 3271x1840", "end", "hide"}},
      {500,
       500,
       false,
       {"orientation landscape", "A4", "path ''", "show", "to front", "metrics",
        "begin ScreenShot20210409-142530", "draw 136,136 4487x4487", "end", "hide"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.half ? " half" : ""));
    Log log;
    FakePrinter printer(log);
    FakePreview preview(log);
    const Bitmap24 capture(c.w, c.h);
    runPrintOutput(capture, kName, c.half, printer, preview);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(printer.drawnPicture, &capture) << "the capture itself is drawn, not a copy";
  }
}

TEST(PrintOutput, NoPrinterFailsBeforeThePreviewIsShown) {
  Log log;
  FakePrinter printer(log);
  printer.noPrinter = true;
  FakePreview preview(log);
  EXPECT_THROW(runPrintOutput(Bitmap24(1920, 1080), kName, false, printer, preview),
               std::runtime_error);
  EXPECT_EQ(log, Log{"orientation landscape"});
}

TEST(PrintOutput, ErrorBeforeTheDocumentReachesTheCallerWithThePreviewHidden) {
  Log log;
  FakePrinter printer(log);
  printer.failIn = "metrics";
  FakePreview preview(log);
  EXPECT_THROW(runPrintOutput(Bitmap24(1920, 1080), kName, false, printer, preview),
               std::runtime_error);
  EXPECT_EQ(log,
            (Log{"orientation landscape", "A4", "path ''", "show", "to front", "metrics", "hide"}));
}

TEST(PrintOutput, DocumentFailuresAreSilent) {
  const std::string begin = "begin ScreenShot" + kName;
  const struct {
    const char* what;
    bool refuse;
    const char* failIn;
    Log documentCalls;  // between "metrics" and "hide"
  } cases[] = {
      {"refused by the system: nothing drawn, not ended", true, "", {begin}},
      {"start fails", false, "beginDoc", {begin}},
      {"drawing fails: the document is dropped",
       false,
       "drawImage",
       {begin, "draw 136,136 6543x3680", "abort"}},
      {"ending fails", false, "endDoc", {begin, "draw 136,136 6543x3680", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Log log;
    FakePrinter printer(log);
    printer.refuse = c.refuse;
    printer.failIn = c.failIn;
    FakePreview preview(log);
    EXPECT_NO_THROW(runPrintOutput(Bitmap24(1920, 1080), kName, false, printer, preview));
    Log expected{"orientation landscape", "A4", "path ''", "show", "to front", "metrics"};
    expected.insert(expected.end(), c.documentCalls.begin(), c.documentCalls.end());
    expected.push_back("hide");
    EXPECT_EQ(log, expected);
  }
}

TEST(PrintOutput, AJobTheSpoolerRefusesReachesTheCallerWithThePreviewHidden) {
  Log log;
  FakePrinter printer(log);
  printer.refusedBySpooler = "印刷できません。";
  FakePreview preview(log);
  try {
    runPrintOutput(Bitmap24(1920, 1080), kName, false, printer, preview);
    FAIL() << "no error";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "印刷できません。");
  }
  const Log expected{"orientation landscape",
                     "A4",
                     "path ''",
                     "show",
                     "to front",
                     "metrics",
                     "begin ScreenShot" + kName,
                     "draw 136,136 6543x3680",
                     "end",
                     "hide"};
  EXPECT_EQ(log, expected);
}

TEST(PrintOutput, RejectsAnEmptyCaptureBeforeTouchingThePrinter) {
  Log log;
  FakePrinter printer(log);
  FakePreview preview(log);
  EXPECT_THROW(runPrintOutput(Bitmap24(), kName, false, printer, preview), std::invalid_argument);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace zol
