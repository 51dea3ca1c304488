#include "viewer/image_viewer_window.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "platform/system/shell.h"
#include "viewer/dd_image_qt.h"
#include "viewer/file_access.h"
#include "viewer/picture_loader_qt.h"
#include "viewer/thumbnail_cache.h"
#include "viewer/viewer_rules.h"

namespace zol {

namespace {

const QString kSavedToClipboard = QStringLiteral("クリップボードに保存しました");

// Posted by a decoding thread to end the wait of the scan loop; it carries nothing.
const QEvent::Type kDecodedEvent = static_cast<QEvent::Type>(QEvent::User + 0x7a1);

QFont viewerFont() {
  QFont font;
  font.setFamilies(
      {QStringLiteral("Tahoma"), QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  font.setPixelSize(11);
  return font;
}

}  // namespace

// ---------------------------------------------------------------- TImageMain

TImageMain::TImageMain(QWidget* parent) : QWidget(parent) { resize(105, 105); }

void TImageMain::setPicture(const QImage& picture) {
  picture_ = picture;
  resize(picture_.size());
  update();
}

void TImageMain::setOutline(const Rect& r) {
  outline_ = r;
  update();
}

void TImageMain::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
  if (outline_.width() > 0 && outline_.height() > 0) {
    // A dotted outline that inverts what lies under it, visible on any picture.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white);
    pen.setStyle(Qt::DotLine);
    pen.setWidth(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(
        QRect(outline_.left, outline_.top, outline_.width() - 1, outline_.height() - 1));
  }
}

void TImageMain::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  emit mouseDown(event->button(), p.x(), p.y());
}

void TImageMain::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  emit mouseMove(p.x(), p.y());
}

void TImageMain::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  emit mouseUp(event->button(), p.x(), p.y());
}

// ---------------------------------------------------------------- TF_ImageViewer

TF_ImageViewer::TF_ImageViewer(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("F_ImageViewer"));
  setWindowTitle(QStringLiteral("Zol VariduRozu2  ImageViewer"));
  setFont(viewerFont());
  setSizeGripEnabled(false);
  // Modal to its owner (the settings window) only: the tray icon and its menu stay usable
  // while the viewer is open.
  setWindowModality(Qt::WindowModal);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  TPanel1 = new QWidget(this);
  TPanel1->setObjectName(QStringLiteral("TPanel1"));
  TPanel1->setFixedHeight(57);
  B_RePreview = new QPushButton(QStringLiteral("プレビューの更新"), TPanel1);
  B_RePreview->setObjectName(QStringLiteral("B_RePreview"));
  B_RePreview->setGeometry(0, 0, 153, 33);
  B_RePreview->setAutoDefault(false);
  Label1 =
      new QLabel(QStringLiteral("プレビュー画像をクリックすると右ペインに表示されます"), TPanel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(7, 38);
  Label1->adjustSize();
  Label2 = new QLabel(
      QStringLiteral(
          "表示画像をドラッグして範囲を選択すると、選択範囲がクリップボードに保存されます"),
      TPanel1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->move(319, 38);
  Label2->adjustSize();
  layout->addWidget(TPanel1);

  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto* panes = new QHBoxLayout(Panel2);
  panes->setContentsMargins(0, 0, 0, 0);
  panes->setSpacing(0);
  SB_Imgs = new QScrollArea(Panel2);
  SB_Imgs->setObjectName(QStringLiteral("SB_Imgs"));
  SB_Imgs->setFixedWidth(270);
  SB_Imgs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SB_Imgs->setWidgetResizable(false);
  strip_ = new QWidget;
  strip_->resize(2 * kThumbnailPitch, 0);
  SB_Imgs->setWidget(strip_);
  dap = new QScrollArea(Panel2);
  dap->setObjectName(QStringLiteral("dap"));
  dap->setWidgetResizable(false);
  ImageMain = new TImageMain(nullptr);
  ImageMain->setObjectName(QStringLiteral("ImageMain"));
  dap->setWidget(ImageMain);
  panes->addWidget(SB_Imgs);
  panes->addWidget(dap, 1);
  layout->addWidget(Panel2, 1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFixedHeight(19);
  StatusBar1->setSizeGripEnabled(true);
  layout->addWidget(StatusBar1);

  resize(784, 627);

  Timer_OnCreate = new QTimer(this);
  Timer_OnCreate->setInterval(100);
  Timer_StatusClear = new QTimer(this);
  Timer_StatusClear->setInterval(2000);

  connect(B_RePreview, &QPushButton::clicked, this, &TF_ImageViewer::B_RePreviewClick);
  connect(Timer_OnCreate, &QTimer::timeout, this, &TF_ImageViewer::Timer_OnCreateTimer);
  connect(Timer_StatusClear, &QTimer::timeout, this, &TF_ImageViewer::Timer_StatusClearTimer);
  connect(ImageMain, &TImageMain::mouseDown, this, &TF_ImageViewer::ImageMainMouseDown);
  connect(ImageMain, &TImageMain::mouseMove, this, &TF_ImageViewer::ImageMainMouseMove);
  connect(ImageMain, &TImageMain::mouseUp, this, &TF_ImageViewer::ImageMainMouseUp);

  errorReport = [](const std::string& message) { showErrorBox(message); };

  // FormCreate: idle, no thumbnails, no selection; the first scan starts from the timer.
  isMouseDrag = false;
  Timer_OnCreate->start();
}

TF_ImageViewer::~TF_ImageViewer() {
  // No decode may outlive the window: pending ones are dropped, running ones waited for.
  scan_.shutdown();
  // FormDestroy: a running scan is asked to stop; should the loop still be running below
  // this frame, it returns without touching the window and its cursor is restored here.
  if (scan_.stopForClose()) QCoreApplication::processEvents();
  *alive_ = false;
  while (busyCursors_ > 0) {
    QApplication::restoreOverrideCursor();
    --busyCursors_;
  }
}

void TF_ImageViewer::done(int result) {
  rescan_ = false;
  if (scan_.stopForClose()) {
    const auto alive = alive_;
    QCoreApplication::processEvents();
    if (!*alive) return;
  }
  QDialog::done(result);
}

bool TF_ImageViewer::event(QEvent* event) {
  if (event->type() == kDecodedEvent) return true;  // its only purpose was to wake the scan
  if (event->type() == QEvent::StatusTip) {
    if (QWidget* owner = parentWidget()) {
      QStatusTipEvent tip(static_cast<QStatusTipEvent*>(event)->tip());
      QCoreApplication::sendEvent(owner, &tip);
    }
    return true;
  }
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  // The screen's own scale changed (the window stayed on it).
  if (event->type() == QEvent::DevicePixelRatioChange) rescaleStrip();
#endif
  return QDialog::event(event);
}

void TF_ImageViewer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (screenWatched_ || !windowHandle()) return;
  screenWatched_ = true;
  connect(windowHandle(), &QWindow::screenChanged, this, &TF_ImageViewer::rescaleStrip);
}

void TF_ImageViewer::rescaleStrip() {
  if (stripScale_ <= 0 || devicePixelRatioF() == stripScale_) return;
  if (scan_.state() == FolderScan::kIdle) {
    // Not from inside the screen's notification: the scan runs the window's events itself.
    QTimer::singleShot(0, this, [this] {
      if (scan_.state() == FolderScan::kIdle && devicePixelRatioF() != stripScale_) ShowPrev();
    });
    return;
  }
  rescan_ = true;
  ShowPrev();  // stops the running scan; the frame that runs it scans again
}

void TF_ImageViewer::keyPressEvent(QKeyEvent* event) {
  // The window has no cancel button: Escape does not close it.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TF_ImageViewer::Timer_OnCreateTimer() {
  Timer_OnCreate->stop();
  ShowPrev();
}

void TF_ImageViewer::B_RePreviewClick() { ShowPrev(); }

void TF_ImageViewer::ShowPrev() {
  // A running scan is still told to stop at once; a new one waits while scans are held.
  if (scanHolds_ > 0 && scan_.state() == FolderScan::kIdle) {
    scanWaiting_ = true;
    return;
  }
  const auto alive = alive_;
  scan_.ShowPrev(ImgPath);
  // The window moved to a screen of another scale while the scan ran.
  while (*alive && rescan_ && scan_.state() == FolderScan::kIdle) {
    rescan_ = false;
    scan_.ShowPrev(ImgPath);
  }
}

void TF_ImageViewer::holdScans(bool hold) {
  scanHolds_ = std::max(0, scanHolds_ + (hold ? 1 : -1));
  if (scanHolds_ > 0 || !scanWaiting_) return;
  scanWaiting_ = false;
  // From the event loop, not from inside the caller that let go.
  QTimer::singleShot(0, this, &TF_ImageViewer::ShowPrev);
}

std::vector<TDDImage*> TF_ImageViewer::thumbnails() const {
  std::vector<TDDImage*> out;
  for (QObject* child : strip_->children())
    if (auto* t = qobject_cast<TDDImage*>(child)) out.push_back(t);
  return out;
}

QString TF_ImageViewer::statusText() const { return StatusBar1->currentMessage(); }

// ---------------------------------------------------------------- the scan's host

void TF_ImageViewer::clearPrev() {
  const QObjectList children = strip_->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (auto* t = qobject_cast<TDDImage*>(*it)) delete t;
  strip_->resize(2 * kThumbnailPitch, 0);
}

FolderScan::Decoder TF_ImageViewer::decoder() {
  // The shared thumbnail cache as the environment names it now; without a usable one the
  // viewer runs on without it.
  auto cache = std::make_shared<const ThumbnailCache>(ThumbnailCache::fromEnvironment());
  // Thumbnails in the pixels of the screen the window is on.
  const double scale = devicePixelRatioF();
  stripScale_ = scale;
  // Runs on the scan's worker threads: it reads files and makes images, nothing of the window.
  return [cache, scale](const ScanEntry& entry) -> std::unique_ptr<FolderScan::Decoded> {
    auto decoded = std::make_unique<DecodedThumbnail>();
    QString error;
    if (!decodeThumbnailCached(cache.get(), entry.path, entry.extension, *decoded, error, scale))
      return nullptr;
    return decoded;
  };
}

bool TF_ImageViewer::placeThumbnail(const ScanEntry& entry,
                                    std::unique_ptr<FolderScan::Decoded> decoded, int index) {
  auto* ours = dynamic_cast<DecodedThumbnail*>(decoded.get());
  if (!ours) return false;
  ThumbnailPicture picture;
  QString error;
  if (!finishThumbnail(std::move(*ours), entry.path, picture, error)) return false;

  // Children of the scrolled strip sit at logical positions, so the strip's scroll offset
  // never shifts where a thumbnail lands.
  const Point cell = thumbnailCell(index, 0);
  auto* image = new TDDImage(strip_);
  image->hide();
  image->setGeometry(cell.x, cell.y, kThumbnailSide, kThumbnailSide);
  image->setPicture(std::move(picture));
  image->setHint(entry.path);
  image->setFileName(entry.path);
  connect(image, &TDDImage::clicked, this, &TF_ImageViewer::ImgClick);
  const int bottom = cell.y + kThumbnailSide + kThumbnailMargin;
  if (strip_->height() < bottom) strip_->resize(2 * kThumbnailPitch, bottom);
  image->show();
  if (entry.extension == ".gif") image->startAnimation();
  return true;
}

bool TF_ImageViewer::processEvents(bool wait) {
  const auto alive = alive_;
  QCoreApplication::processEvents(wait ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                       : QEventLoop::AllEvents);
  return *alive;
}

void TF_ImageViewer::wake() { QCoreApplication::postEvent(this, new QEvent(kDecodedEvent)); }

void TF_ImageViewer::setBusyCursor(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busyCursors_;
  } else if (busyCursors_ > 0) {
    QApplication::restoreOverrideCursor();
    --busyCursors_;
  }
}

// ---------------------------------------------------------------- the picture pane

void TF_ImageViewer::ImgClick(TDDImage* sender) {
  if (!sender) return;
  const std::string path = sender->hint();
  if (regularFileExists(path)) MyShowPicture(path);
}

void TF_ImageViewer::MyShowPicture(const std::string& filename) {
  if (!isPictureExtension(asciiLower(extensionOf(filename)))) return;
  if (!regularFileExists(filename)) return;
  // Names are case-sensitive here: only the very same path counts as already shown.
  if (filename == shownFile_) return;
  QString error;
  const QImage picture = loadFullPicture(filename, error);
  if (picture.isNull()) {
    // The pane keeps what it showed before, and its record of it.
    if (errorReport) errorReport(error.toStdString());
    return;
  }
  shownFile_ = filename;
  ImageMain->setPicture(picture);
}

void TF_ImageViewer::ImageMainMouseDown(Qt::MouseButton button, int x, int y) {
  if (!ImageMain->hasPicture() || button != Qt::LeftButton) return;
  isMouseDrag = true;
  mp1 = mp2 = {x, y};
  ImageMain->setOutline(normalizedSelection(mp1, mp2));
}

void TF_ImageViewer::ImageMainMouseMove(int x, int y) {
  if (!isMouseDrag) return;
  mp2 = {x, y};
  ImageMain->setOutline(normalizedSelection(mp1, mp2));
}

void TF_ImageViewer::ImageMainMouseUp(Qt::MouseButton, int x, int y) {
  if (!isMouseDrag) return;
  ImageMain->setOutline({});
  mp2 = {x, y};
  const Rect r = normalizedSelection(mp1, mp2);
  if (r.left == r.right && r.top == r.bottom) {
    isMouseDrag = false;
    return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (r.width() > 0 && r.height() > 0) {
    // Read from the picture itself: the outline is only painted over it on the screen.
    // Parts outside the picture come out black.
    clipboard->setImage(ImageMain->picture().copy(QRect(r.left, r.top, r.width(), r.height())));
  } else {
    clipboard->clear();  // a rectangle with one side of zero length holds no pixels
  }
  StatusBar1->showMessage(kSavedToClipboard);
  if (!Timer_StatusClear->isActive()) Timer_StatusClear->start();
  isMouseDrag = false;
}

void TF_ImageViewer::Timer_StatusClearTimer() {
  Timer_StatusClear->stop();
  StatusBar1->clearMessage();
}

}  // namespace zol
