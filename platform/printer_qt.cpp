#include "platform/printer_qt.h"

#include <QCoreApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRect>

#include <memory>
#include <stdexcept>

#include "platform/printer.h"

namespace zol {
namespace {

constexpr const char* kNoPrinterMessage =
    "プリンタが見つかりません。プリンタを設定してください。";

// One QPrinter for the whole run, so that A4, the last orientation and whatever the user set in
// the printer setup stay with it. The printer it points at is looked up anew on every capture,
// so a printer added (or removed) while the program runs is seen at the next press.
class QtPrinter final : public Printer {
 public:
  void setOrientation(PageOrientation orientation) override {
    QPrinter& p = selectCurrentPrinter();
    p.setPageOrientation(orientation == PageOrientation::Portrait ? QPageLayout::Portrait
                                                                  : QPageLayout::Landscape);
  }

  void setPaperA4() override { device().setPageSize(QPageSize(QPageSize::A4)); }

  PrinterMetrics metrics() override {
    QPrinter& p = device();
    const int dpi = p.resolution();
    const QPageLayout layout = p.pageLayout();
    const QRect paper = layout.fullRectPixels(dpi);
    const QRect printable = layout.paintRectPixels(dpi);
    PrinterMetrics m;
    m.dpiX = dpi;
    m.dpiY = dpi;
    m.paperWidth = paper.width();
    m.paperHeight = paper.height();
    m.offsetX = printable.left();
    m.offsetY = printable.top();
    return m;
  }

  bool beginDoc(const std::string& title) override {
    QPrinter& p = device();
    p.setDocName(QString::fromStdString(title));
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&p)) return false;
    painter_ = std::move(painter);
    return true;
  }

  void drawImage(const Bitmap24& picture, int x, int y, int width, int height) override {
    if (!painter_) throw std::logic_error("drawImage outside a document");
    // A view of the capture's own rows: Bitmap24 keeps B,G,R bytes with 4-byte aligned rows.
    const QImage view(picture.data(), picture.width(), picture.height(),
                      static_cast<qsizetype>(picture.stride()), QImage::Format_BGR888);
    // Qt's PDF engine turns every picture into 32 bits before compressing it; handing it
    // RGB32 ourselves takes the same memory and spares its slow generic conversion and its
    // scan for transparency (3840 x 2160: about 150 ms instead of 600 ms).
    painter_->drawImage(QRect(x, y, width, height), view.convertToFormat(QImage::Format_RGB32));
  }

  void endDoc() override {
    if (!painter_) return;
    std::unique_ptr<QPainter> painter = std::move(painter_);
    painter->end();  // hands the page to the spooler
  }

  void abortDoc() override {
    if (!painter_) return;
    std::unique_ptr<QPainter> painter = std::move(painter_);
    device().abort();
    painter->end();
  }

  // The printer the next capture goes to, for the print dialog: the current one when there is
  // one, otherwise whatever the device points at.
  QPrinter& deviceForSetup() {
    const QString name = currentPrinterName();
    if (!name.isEmpty()) usePrinter(device(), name);
    return device();
  }

  // Takes what the user confirmed in the print dialog as the current printer.
  void acceptSetup() {
    QPrinter& p = device();
    if (p.outputFormat() == QPrinter::NativeFormat && !p.printerName().isEmpty())
      chosen_ = p.printerName();
  }

 private:
  QPrinter& device() {
    if (!printer_) {
      printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
      // The QPrinter must go before the application object does.
      qAddPostRoutine([] { instance().printer_.reset(); });
    }
    return *printer_;
  }

  // The printer chosen in the printer setup while it still exists, else the system default;
  // empty when there is neither.
  // Names only: asking for a QPrinterInfo would fetch the printer's PPD as well.
  QString currentPrinterName() const {
    if (!chosen_.isEmpty() && QPrinterInfo::availablePrinterNames().contains(chosen_))
      return chosen_;
    return QPrinterInfo::defaultPrinterName();
  }

  static void usePrinter(QPrinter& p, const QString& name) {
    if (!p.outputFileName().isEmpty()) p.setOutputFileName(QString());
    if (p.outputFormat() != QPrinter::NativeFormat || p.printerName() != name)
      p.setPrinterName(name);
  }

  QPrinter& selectCurrentPrinter() {
    const QString name = currentPrinterName();
    if (name.isEmpty()) throw std::runtime_error(kNoPrinterMessage);
    QPrinter& p = device();
    usePrinter(p, name);
    if (p.outputFormat() != QPrinter::NativeFormat || p.printerName() != name)
      throw std::runtime_error(kNoPrinterMessage);
    return p;
  }

 public:
  static QtPrinter& instance() {
    static QtPrinter printer;
    return printer;
  }

 private:
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  QString chosen_;
};

}  // namespace

Printer& systemPrinter() { return QtPrinter::instance(); }

void runPrinterSetupDialog(QWidget* parent) {
  QtPrinter& printer = QtPrinter::instance();
  QPrintDialog dialog(&printer.deviceForSetup(), parent);
  // The dialog chooses the printer and its settings; files and page ranges mean nothing for
  // one page per capture.
  dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize |
                    QAbstractPrintDialog::PrintCollateCopies);
  if (dialog.exec() == QDialog::Accepted) printer.acceptSetup();
}

}  // namespace zol
