#include "platform/print/printer_qt.h"

#include <QCoreApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <QRect>
#include <QTimer>

#include <cups/cups.h>

#include <ctime>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/error_text.h"
#include "platform/print/print_job.h"
#include "platform/print/printer.h"
#include "platform/system/shell.h"

namespace zol {
namespace {

// ---- What the spooler says of a queue and of a job ---------------------------------------------
// Qt hands the document to CUPS and tells nothing of the outcome; these ask the scheduler.

std::string printerText(const char* statement, const QString& printer, const std::string& reason) {
  return errorText(statement, error_texts::kPrinterLinePrefix + printer.toStdString(), reason);
}

// The queue of a printer name, without a "/instance".
std::string queueOf(const QString& printer) {
  return printer.section(QLatin1Char('/'), 0, 0).toStdString();
}

// One Get-...-Attributes request on the scheduler's resource `path` ("/printers/q", "/jobs/7");
// null when it has no answer. The caller deletes the response.
ipp_t* askScheduler(ipp_op_t op, const char* uriAttribute, const std::string& path,
                    std::initializer_list<const char*> attributes) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "%s", path.c_str());
  ipp_t* request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriAttribute, nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  const std::vector<const char*> names(attributes);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(names.size()), nullptr, names.data());
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  if (response && ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    ippDelete(response);
    return nullptr;
  }
  return response;
}

std::string textOf(ipp_t* response, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
  const char* text = a ? ippGetString(a, 0, nullptr) : nullptr;
  return text ? text : "";
}

struct QueueState {
  bool known = false;
  bool accepting = true;
  bool stopped = false;
  std::string message;  // printer-state-message, e.g. the reason given to cupsreject
};

QueueState queueState(const std::string& queue) {
  QueueState q;
  ipp_t* r = askScheduler(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", "/printers/" + queue,
                          {"printer-is-accepting-jobs", "printer-state", "printer-state-message"});
  if (!r) return q;
  q.known = true;
  if (ipp_attribute_t* a = ippFindAttribute(r, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    q.accepting = ippGetBoolean(a, 0) != 0;
  if (ipp_attribute_t* a = ippFindAttribute(r, "printer-state", IPP_TAG_ENUM))
    q.stopped = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
  q.message = textOf(r, "printer-state-message");
  ippDelete(r);
  return q;
}

std::string withMessage(const char* what, const std::string& message) {
  return message.empty() ? std::string(what) : std::string(what) + "（" + message + "）";
}

// The newest job of ours on `queue` titled `title` and made at `since` or later: its id; 0 when
// there is none; -1 when the scheduler cannot tell (not reachable, not a queue of its own).
int findJob(const std::string& queue, const std::string& title, std::time_t since) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 1, CUPS_WHICHJOBS_ALL);
  if (count < 0) return -1;
  int id = 0;
  for (int i = 0; i < count; ++i) {
    if (jobs[i].title && title == jobs[i].title && jobs[i].creation_time >= since &&
        jobs[i].id > id)
      id = jobs[i].id;
  }
  cupsFreeJobs(count, jobs);
  return id;
}

// The job states printJobPhase reads are IPP's, as CUPS numbers them.
static_assert(IPP_JSTATE_PENDING == 3 && IPP_JSTATE_HELD == 4 && IPP_JSTATE_PROCESSING == 5 &&
              IPP_JSTATE_STOPPED == 6 && IPP_JSTATE_CANCELED == 7 && IPP_JSTATE_ABORTED == 8 &&
              IPP_JSTATE_COMPLETED == 9);

// Follows a job the spooler took until it ends; one error box when it fails (aborted, or
// cancelled by anyone but a user, or held up by a stopped printer).
void watchJob(int id, const QString& printer) {
  constexpr int kIntervalMs = 1000;
  constexpr int kMaxTicks = 600;  // a job still waiting after ten minutes is left to the spooler
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(kIntervalMs);
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, id, printer] {
    ipp_t* r = askScheduler(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", "/jobs/" + std::to_string(id),
                            {"job-state", "job-state-reasons", "job-printer-state-message"});
    if (!r) {  // gone from the scheduler's memory, or no scheduler any more
      timer->deleteLater();
      return;
    }
    ipp_attribute_t* stateAttribute = ippFindAttribute(r, "job-state", IPP_TAG_ENUM);
    const int state = stateAttribute ? ippGetInteger(stateAttribute, 0) : IPP_JSTATE_PENDING;
    std::vector<std::string> reasonList;
    std::string reasons;
    if (ipp_attribute_t* a = ippFindAttribute(r, "job-state-reasons", IPP_TAG_KEYWORD)) {
      for (int i = 0; i < ippGetCount(a); ++i) {
        const std::string reason = ippGetString(a, i, nullptr);
        reasonList.push_back(reason);
        if (reason != "none") reasons += (reasons.empty() ? "" : ", ") + reason;
      }
    }
    const std::string jobMessage = textOf(r, "job-printer-state-message");
    ippDelete(r);

    const PrintJobPhase phase = printJobPhase(state, reasonList);
    std::string failure;
    if (phase == PrintJobPhase::Failed) {
      const QueueState queue = queueState(queueOf(printer));
      const std::string message = !jobMessage.empty() ? jobMessage : queue.message;
      failure = withMessage(error_texts::kSpoolerEndedJob, message.empty() ? reasons : message);
    } else if (phase == PrintJobPhase::Waiting || phase == PrintJobPhase::Stopped) {
      const QueueState queue = queueState(queueOf(printer));
      if (queue.stopped || phase == PrintJobPhase::Stopped)
        failure = withMessage(error_texts::kPrinterStopped,
                              !jobMessage.empty() ? jobMessage : queue.message);
    }
    const bool over = printJobOver(phase) || !failure.empty() || ++*ticks >= kMaxTicks;
    if (over) {
      timer->stop();
      timer->deleteLater();
    }
    if (!failure.empty()) showErrorBox(printerText(error_texts::kPrintJobFailed, printer, failure));
  });
  timer->start();
}

constexpr const char* kNoPrinterMessage = "プリンタが見つかりません。プリンタを設定してください。";

// The queues the scheduler has at this moment, named as Qt names them ("queue" or
// "queue/instance"), and the one that stands for the default: the system's or the user's
// default, else the first queue. CUPS sets no default when a printer is added, and a desktop's
// printer settings often set none either; a system with printers but no default still prints.
struct SystemQueues {
  QStringList names;
  QString standIn;  // empty when there is no queue at all
};

SystemQueues systemQueues() {
  SystemQueues queues;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    QString name = QString::fromLocal8Bit(dests[i].name);
    if (dests[i].instance) name += QLatin1Char('/') + QString::fromLocal8Bit(dests[i].instance);
    if (dests[i].is_default && queues.standIn.isEmpty()) queues.standIn = name;
    queues.names.append(name);
  }
  cupsFreeDests(count, dests);
  if (queues.standIn.isEmpty() && !queues.names.isEmpty()) queues.standIn = queues.names.first();
  return queues;
}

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
    // Jobs are looked for from a second before, as the scheduler stamps them in whole seconds.
    docStarted_ = std::time(nullptr) - 1;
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
    // What the spooler answered Qt, before any question of ours replaces it.
    const bool spoolerFailed = cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE;
    const std::string spoolerText = cupsLastErrorString() ? cupsLastErrorString() : "";
    const QPrinter& p = device();
    const QString printer = p.printerName();
    const int job = findJob(queueOf(printer), p.docName().toStdString(), docStarted_);
    if (job > 0) {
      watchJob(job, printer);
      return;
    }
    if (job < 0) return;  // the scheduler cannot tell: nothing to say
    const QueueState queue = queueState(queueOf(printer));
    std::string reason;
    if (queue.known && !queue.accepting)
      reason = withMessage(error_texts::kQueueNotAccepting, queue.message);
    else if (spoolerFailed)
      reason = spoolerText.empty() ? std::string(error_texts::kSpoolerTookNoJob) : spoolerText;
    else
      return;  // taken and already gone from the list (a scheduler that keeps no job history)
    throw UserError(printerText(error_texts::kCannotPrint, printer, reason));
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

  // Takes what the user confirmed in the print dialog as the current printer; its name.
  std::optional<std::string> acceptSetup() {
    QPrinter& p = device();
    if (p.outputFormat() != QPrinter::NativeFormat || p.printerName().isEmpty())
      return std::nullopt;
    chosen_ = p.printerName();
    return chosen_.toStdString();
  }

  void choose(const QString& name) { chosen_ = name; }

 private:
  QPrinter& device() {
    if (!printer_) {
      printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
      // The QPrinter must go before the application object does.
      qAddPostRoutine([] { instance().printer_.reset(); });
    }
    return *printer_;
  }

  // The printer chosen in the printer setup while it still exists, else the system default
  // (or the queue that stands in for it); empty when there is no queue. Asked of the scheduler
  // each time, so that queues set up or removed while the program runs count at once.
  QString currentPrinterName() const {
    const SystemQueues queues = systemQueues();
    if (!chosen_.isEmpty() && queues.names.contains(chosen_)) return chosen_;
    return queues.standIn;
  }

  static void usePrinter(QPrinter& p, const QString& name) {
    if (!p.outputFileName().isEmpty()) p.setOutputFileName(QString());
    if (p.outputFormat() != QPrinter::NativeFormat || p.printerName() != name)
      p.setPrinterName(name);
  }

  QPrinter& selectCurrentPrinter() {
    const QString name = currentPrinterName();
    if (name.isEmpty()) throw std::runtime_error(kNoPrinterMessage);
    if (!chosen_.isEmpty() && name != chosen_ && missingNoted_ != chosen_) {
      missingNoted_ = chosen_;
      showNoteBox("プリンタ「" + chosen_.toStdString() + "」が見つかりません。\n既定のプリンタ「" +
                  name.toStdString() + "」に印刷します。");
    }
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
  QString missingNoted_;  // the chosen printer whose absence was said already
  std::time_t docStarted_ = 0;
};

}  // namespace

Printer& systemPrinter() { return QtPrinter::instance(); }

void setChosenPrinter(const std::string& name) {
  QtPrinter::instance().choose(QString::fromStdString(name));
}

std::optional<std::string> runPrinterSetupDialog(QWidget* parent) {
  QtPrinter& printer = QtPrinter::instance();
  QPrintDialog dialog(&printer.deviceForSetup(), parent);
  // The dialog chooses the printer and its settings; files and page ranges mean nothing for
  // one page per capture.
  dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize |
                    QAbstractPrintDialog::PrintCollateCopies);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return printer.acceptSetup();
}

}  // namespace zol
