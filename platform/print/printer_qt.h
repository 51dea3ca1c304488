#pragma once
// Printer setup for the settings window: the system's print dialog on the current printer.

#include <optional>
#include <string>

class QWidget;

namespace zol {

// Shows the print dialog for the printer that print output uses, starting from its present
// settings (orientation and A4 of the last capture included). A confirmed choice of printer
// and settings becomes the current printer for the rest of the run, and its name is returned;
// Cancel changes nothing (no value).
std::optional<std::string> runPrinterSetupDialog(QWidget* parent);

// Takes `name` as the printer chosen in the printer setup (one remembered from an earlier run);
// empty: none. While no such printer exists, captures go to the system's default printer, and
// the first capture that does so says it in a box.
void setChosenPrinter(const std::string& name);

}  // namespace zol
