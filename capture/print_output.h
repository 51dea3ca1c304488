#pragma once
// Print output: one A4 page per capture on the current printer.

#include <string>

#include "base/bitmap24.h"
#include "capture/preview.h"

namespace zol {

class Printer;

// Prints `capture` on one A4 page, titled "ScreenShot" + captureName. Errors before the
// document starts (no printer) are thrown, and so is a job the spooler refuses (UserError from
// the printer); other errors inside the document are dropped.
void runPrintOutput(const Bitmap24& capture, const std::string& captureName, bool half,
                    Printer& printer, Preview& preview);

}  // namespace zol
