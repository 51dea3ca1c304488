#pragma once
// Printer setup for the settings window: the system's print dialog on the current printer.

class QWidget;

namespace zol {

// Shows the print dialog for the printer that print output uses, starting from its present
// settings (orientation and A4 of the last capture included). A confirmed choice of printer
// and settings becomes the current printer for the rest of the run; Cancel changes nothing.
void runPrinterSetupDialog(QWidget* parent);

}  // namespace zol
