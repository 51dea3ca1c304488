#include <stdexcept>

#include "platform/printer.h"

namespace zol {
namespace {
// Placeholder until printing through CUPS is in: every capture reports that there is no printer.
class NoPrinter final : public Printer {
 public:
  void setOrientation(PageOrientation) override { throw std::runtime_error("プリンタがありません"); }
  void setPaperA4() override {}
  PrinterMetrics metrics() override { return {}; }
  bool beginDoc(const std::string&) override { return false; }
  void drawImage(const Bitmap24&, int, int, int, int) override {}
  void endDoc() override {}
};
}  // namespace

Printer& systemPrinter() {
  static NoPrinter printer;
  return printer;
}
}  // namespace zol
