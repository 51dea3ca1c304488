#pragma once
// The current printer as print output sees it. No Qt in this header. One implementation
// serves every desktop (printer_qt.cpp): Qt's printing to the CUPS queue, with CUPS asked
// itself whether the job was taken and how it ended; printer_qt.h holds the printer setup.

#include <memory>
#include <string>

#include "base/bitmap24.h"

namespace zol {

enum class PageOrientation { Portrait, Landscape };

// Device values of the current page setup, in printer device pixels.
struct PrinterMetrics {
  double dpiX = 0, dpiY = 0;               // resolution
  double paperWidth = 0, paperHeight = 0;  // the full paper
  double offsetX = 0, offsetY = 0;         // offset of the printable area from the paper's corner
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Looks for the current printer anew and sets the orientation of its pages.
  // Throws std::runtime_error (a message for the user) when there is no printer at all.
  virtual void setOrientation(PageOrientation orientation) = 0;
  virtual void setPaperA4() = 0;
  virtual PrinterMetrics metrics() = 0;
  // Starts a one-page document; false when the system refuses it.
  virtual bool beginDoc(const std::string& title) = 0;
  // Draws the picture scaled into the rectangle (device pixels of the printable area).
  virtual void drawImage(const Bitmap24& picture, int x, int y, int width, int height) = 0;
  // Ends the page and the document and hands it to the spooler. Throws UserError (a message
  // naming the printer and the reason) when the spooler takes no job; a job it takes and later
  // fails is reported by the printer itself, once, in the error box.
  virtual void endDoc() = 0;
  // Drops a started document without printing it, leaving the printer ready for the next one.
  virtual void abortDoc() {}
};

// The process-wide printer: the one chosen in the printer setup, else the system default.
Printer& systemPrinter();

}  // namespace zol
