#include "capture/print_output.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "base/error_text.h"
#include "capture/print_geometry.h"
#include "platform/print/printer.h"

namespace zol {
namespace {
constexpr const char* kTitlePrefix = "ScreenShot";

// Hides the preview however the stage ends, once it has been shown.
class PreviewShown {
 public:
  explicit PreviewShown(Preview& preview) : preview_(preview) {
    preview_.setPathLine("");
    preview_.show();
  }
  ~PreviewShown() {
    try {
      preview_.hide();
    } catch (...) {
    }
  }
  PreviewShown(const PreviewShown&) = delete;
  PreviewShown& operator=(const PreviewShown&) = delete;

 private:
  Preview& preview_;
};

// The document. Only a refusal worded for the user (UserError: the spooler took no job)
// reaches the caller; other faults inside it are dropped. A document whose drawing failed is
// aborted so that the next capture can start a document again.
void printDocument(Printer& printer, const Bitmap24& capture, const PrintRect& rect,
                   const std::string& title) {
  bool started = false;
  try {
    started = printer.beginDoc(title);
    if (!started) return;  // refused by the system: nothing printed, nothing reported
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    printer.drawImage(capture, rect.x, rect.y, rect.width, rect.height);
    started = false;  // endDoc finishes the document whether or not it succeeds
    printer.endDoc();
  } catch (const UserError&) {
    throw;
  } catch (...) {
    if (started) {
      try {
        printer.abortDoc();
      } catch (...) {
      }
    }
  }
}
}  // namespace

void runPrintOutput(const Bitmap24& capture, const std::string& captureName, bool half,
                    Printer& printer, Preview& preview) {
  if (capture.empty()) throw std::invalid_argument("print output: empty capture");

  printer.setOrientation(printOrientation(capture.width(), capture.height()));
  printer.setPaperA4();

  PreviewShown shown(preview);
  preview.bringToFront();

  const PrintRect rect =
      truncated(printPlacement(printer.metrics(), capture.width(), capture.height(), half));
  // The capture bitmap is already the 24-bit picture the printer draws from: no copy here.
  printDocument(printer, capture, rect, kTitlePrefix + captureName);
}

}  // namespace zol
