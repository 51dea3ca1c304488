#include "pdf/pdf_templates.h"

#include "pdf/pdf_registry.h"

namespace zol::pdf {

TF_PDF::TF_PDF() {
  TPdfRegistry::Instance();  // image creators and fonts are registered before first use
  PReport1.SetFileName("default.pdf");
  PReport1.SetUseOutlines(false);
  PReport1.SetViewerPreference({});

  // Page positions are those of the never-shown template form; they reach no file.
  PRPagePort.SetBounds(24, 224, 592, 841);
  PRPagePort.SetMargins(32, 32, 32, 32);
  PRLPort.SetParent(&PRPagePort);
  PRLPort.SetBounds(28, 28, 536, 785);
  PRJpegPort.SetParent(&PRLPort);
  PRJpegPort.SetBounds(0, 0, 100, 30);
  PRJpegPort.SetSharedImage(false);
  PRJpegPort.SetStretch(true);
  PRJpegPort.SetPrintable(true);

  PRPageLand.SetBounds(260, 8, 841, 592);
  PRPageLand.SetMargins(32, 32, 32, 32);
  PRLLand.SetParent(&PRPageLand);
  PRLLand.SetBounds(28, 28, 785, 536);
  PRJpegLand.SetParent(&PRLLand);
  PRJpegLand.SetBounds(0, 0, 100, 30);
  PRJpegLand.SetSharedImage(false);
  PRJpegLand.SetStretch(true);
  PRJpegLand.SetPrintable(true);
}

}  // namespace zol::pdf
