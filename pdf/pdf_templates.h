#pragma once
// The program's two PDF page templates, portrait and landscape, each one layout panel with
// one JPEG picture item at its top-left corner, and the report that prints them. Built
// once at start and kept for the whole run.

#include "pdf/preport.h"

namespace zol::pdf {

class TF_PDF {
 public:
  TF_PDF();
  TF_PDF(const TF_PDF&) = delete;
  TF_PDF& operator=(const TF_PDF&) = delete;

  TPReport PReport1;
  // Portrait: a 592 x 841 page, a 536 x 785 panel at (28, 28).
  TPRPage PRPagePort{"PRPagePort"};
  TPRLayoutPanel PRLPort{"PRLPort"};
  TPRJpegImage PRJpegPort{"PRJpegPort"};
  // Landscape: an 841 x 592 page, a 785 x 536 panel at (28, 28).
  TPRPage PRPageLand{"PRPageLand"};
  TPRLayoutPanel PRLLand{"PRLLand"};
  TPRJpegImage PRJpegLand{"PRJpegLand"};
};

}  // namespace zol::pdf
