#include "capture/print_output.h"

#include <stdexcept>

namespace zol {

void runPrintOutput(const Bitmap24&, const std::string&, bool, Printer&, Preview&) {
  throw std::runtime_error("printing is not available");
}

}  // namespace zol
