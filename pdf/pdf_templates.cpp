#include "pdf/pdf_templates.h"

#include "pdf/pdf_registry.h"

namespace zol::pdf {
namespace {

// One page template: the page, its layout panel 28 points in, and the picture item at the
// panel's top-left corner (sized per capture).
void SetUpTemplate(TPRPage& page, TPRLayoutPanel& panel, TPRJpegImage& item, int left, int top,
                   int width, int height) {
  page.SetBounds(left, top, width, height);
  page.SetMargins(32, 32, 32, 32);
  panel.SetParent(&page);
  panel.SetBounds(28, 28, width - 56, height - 56);
  item.SetParent(&panel);
  item.SetBounds(0, 0, 100, 30);
  item.SetSharedImage(false);
  item.SetStretch(true);
  item.SetPrintable(true);
}

}  // namespace

TF_PDF::TF_PDF() {
  TPdfRegistry::Instance();  // image creators and fonts are registered before first use
  PReport1.SetFileName("default.pdf");
  PReport1.SetUseOutlines(false);
  PReport1.SetViewerPreference({});

  // Page positions are those of the never-shown template form; they reach no file.
  SetUpTemplate(PRPagePort, PRLPort, PRJpegPort, 24, 224, 592, 841);
  SetUpTemplate(PRPageLand, PRLLand, PRJpegLand, 260, 8, 841, 592);
}

}  // namespace zol::pdf
