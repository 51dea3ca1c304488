#include "viewer/dd_image_qt.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include "viewer/uri_list.h"
#include "viewer/viewer_rules.h"

namespace zol {

using namespace ole;

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

std::uint32_t keyStateOf(Qt::MouseButtons buttons) {
  std::uint32_t s = 0;
  if (buttons & Qt::LeftButton) s |= MK_LBUTTON;
  if (buttons & Qt::RightButton) s |= MK_RBUTTON;
  return s;
}

// Watches input while a drag runs and asks the drop source what to do: Escape or a press of
// the right button cancels, the release of the left button drops.
class DragWatcher : public QObject {
 public:
  explicit DragWatcher(IDropSource* source) : source_(source) {}
  ~DragWatcher() override { qApp->removeEventFilter(this); }
  // Installed from inside the drag's own event loop, so that it sees events before Qt's
  // drag handler does.
  void install() { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
          if (source_->QueryContinueDrag(true, keyStateOf(QGuiApplication::mouseButtons())) ==
              DRAGDROP_S_CANCEL) {
            QDrag::cancel();
            return true;  // the Escape ends the drag only, it does not close the window
          }
        }
        return false;
      case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton &&
            source_->QueryContinueDrag(false, keyStateOf(me->buttons())) == DRAGDROP_S_CANCEL) {
          QDrag::cancel();
          return true;
        }
        return false;
      }
      case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (!(me->buttons() & Qt::LeftButton))
          source_->QueryContinueDrag(false, keyStateOf(me->buttons()));
        return false;  // Qt's drag handler performs the drop
      }
      default:
        return false;
    }
  }

 private:
  IDropSource* source_;
};

}  // namespace

// ---------------------------------------------------------------- FileDragMimeData

FileDragMimeData::FileDragMimeData(IDataObject* data) : data_(data) {}
FileDragMimeData::~FileDragMimeData() = default;

QStringList FileDragMimeData::formats() const { return {kUriList}; }

bool FileDragMimeData::hasFormat(const QString& mimeType) const { return mimeType == kUriList; }

QVariant FileDragMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType != kUriList || !data_) return {};
  const FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium;
  if (data_->GetData(format, medium) != S_OK || !medium.hGlobal) return {};
  const std::vector<std::string> paths = hdropPaths(*medium.hGlobal);
  ReleaseStgMedium(medium);
  ++renders_;
  const std::string list = uriList(paths);
  const QByteArray bytes(list.data(), static_cast<qsizetype>(list.size()));
  // A reader of URLs (QMimeData::urls) asks for a list of them: Qt 6.8 and later no longer
  // make one from the bytes, so the list is given as it is asked for.
  if (type.id() == QMetaType::QVariantList || type.id() == QMetaType::QUrl) {
    QVariantList urls;
    for (const QByteArray& line : bytes.split('\n')) {
      const QByteArray uri = line.trimmed();
      if (!uri.isEmpty()) urls << QUrl::fromEncoded(uri);
    }
    return urls;
  }
  return bytes;
}

// ---------------------------------------------------------------- the drag loop

DragSource::DoDragDropFn qtDoDragDrop(QWidget* source) {
  QPointer<QWidget> guard(source);
  return [guard](IDataObject* data, IDropSource* dropSource, std::uint32_t okEffects,
                 std::uint32_t* effect) -> HRESULT {
    if (!guard || !(okEffects & DROPEFFECT_COPY)) return E_UNEXPECTED;
    // Qt deletes the QDrag (and its data) itself once the drop target is done with it.
    auto* drag = new QDrag(guard.data());
    drag->setMimeData(new FileDragMimeData(data));
    if (auto* image = qobject_cast<TDDImage*>(guard.data())) {
      const QImage picture = image->currentImage();
      if (!picture.isNull()) {
        // Half the drawn size, in the picture's own pixels on a scaled screen.
        const qreal ratio = picture.devicePixelRatio();
        const QSize s = (image->drawnSize() / 2).expandedTo(QSize(1, 1));
        QImage small = picture.scaled((QSizeF(s) * ratio).toSize().expandedTo(QSize(1, 1)));
        small.setDevicePixelRatio(ratio);
        drag->setPixmap(QPixmap::fromImage(small));
      }
    }
    QObject::connect(drag, &QDrag::actionChanged, drag, [dropSource](Qt::DropAction a) {
      dropSource->GiveFeedback(a == Qt::CopyAction ? DROPEFFECT_COPY : DROPEFFECT_NONE);
    });
    DragWatcher watcher(dropSource);
    QTimer::singleShot(0, &watcher, [&watcher] { watcher.install(); });
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    if (effect) *effect = action == Qt::CopyAction ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return action == Qt::CopyAction ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
  };
}

// ---------------------------------------------------------------- TDDImage

TDDImage::TDDImage(QWidget* parent) : QWidget(parent) { drag_.setDoDragDrop(qtDoDragDrop(this)); }

TDDImage::~TDDImage() = default;

void TDDImage::setHint(const std::string& path) {
  hint_ = path;
  const QString shown =
      QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
  setToolTip(shown);
  // The status tip travels as a hint of the form "short|long": the whole path is its long
  // part, also when the path itself holds a "|".
  setStatusTip(QLatin1Char('|') + shown);
}

void TDDImage::setPicture(ThumbnailPicture picture) {
  picture_ = std::move(picture);
  if (picture_.movie)
    connect(picture_.movie.get(), &QMovie::frameChanged, this, [this] { update(); });
  update();
}

void TDDImage::startAnimation() {
  if (picture_.movie) picture_.movie->start();
}

bool TDDImage::isAnimated() const {
  return picture_.movie && picture_.movie->state() == QMovie::Running;
}

QImage TDDImage::currentImage() const {
  // GIF frames come in their palette format: drawn scaled, only true colour keeps the colours.
  if (picture_.movie) return trueColour(picture_.movie->currentImage());
  return picture_.image;
}

QSize TDDImage::drawnSize() const {
  const QSize s = picture_.size();
  const Size d = proportionalDrawSize(s.width(), s.height(), kThumbnailSide);
  return {d.width, d.height};
}

void TDDImage::paintEvent(QPaintEvent*) {
  const QImage image = currentImage();
  if (image.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(QPoint(0, 0), drawnSize()), image);
}

void TDDImage::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  const QPoint p = event->position().toPoint();
  drag_.MouseDown(p.x(), p.y());
  dragged_ = false;
  event->accept();
}

void TDDImage::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  const QPoint p = event->position().toPoint();
  QPointer<TDDImage> self(this);
  if (drag_.MouseMove(p.x(), p.y()) && self) dragged_ = true;
}

void TDDImage::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  drag_.MouseUp();
  const bool click = !dragged_ && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  dragged_ = false;
  if (click) emit clicked(this);
}

}  // namespace zol
