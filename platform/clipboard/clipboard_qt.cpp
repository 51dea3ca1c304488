// Qt's clipboard: the X11 session's, and a Wayland session's where neither of the others is
// offered.

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QThreadPool>

#include <stdexcept>

#include "platform/clipboard/clipboard.h"
#include "platform/clipboard/clipboard_backends.h"

namespace zol {
namespace {

const QString kQtImage = QStringLiteral("application/x-qt-image");

// The clipboard's data: readers of PNG get the held picture's file as it is; readers of any
// other picture format get Qt's conversion of its rows.
class PictureMimeData final : public QMimeData {
 public:
  explicit PictureMimeData(std::shared_ptr<ClipboardPicture> picture)
      : picture_(std::move(picture)) {}

  QStringList formats() const override { return {kQtImage}; }

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    if (type == QLatin1String("image/png")) {
      const auto png = picture_->png();
      if (!png) return QVariant();  // Qt converts the rows instead
      return QByteArray(reinterpret_cast<const char*>(png->data()),
                        static_cast<qsizetype>(png->size()));
    }
    if (type != kQtImage) return QVariant();
    auto rows = picture_->rows();
    if (!rows) return QVariant();
    // A view of the rows; the last copy of the image lets them go.
    auto* held = new std::shared_ptr<const Bitmap24>(std::move(rows));
    const Bitmap24& b = **held;
    return QImage(
        b.data(), b.width(), b.height(), static_cast<qsizetype>(b.stride()), QImage::Format_BGR888,
        [](void* p) { delete static_cast<std::shared_ptr<const Bitmap24>*>(p); }, held);
  }

 private:
  std::shared_ptr<ClipboardPicture> picture_;
};

class QtClipboard final : public Clipboard {
 public:
  void setImage(std::shared_ptr<Bitmap24> picture) override {
    auto held = std::make_shared<ClipboardPicture>(std::move(picture));
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) throw std::runtime_error("クリップボードを開けません");
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(new PictureMimeData(held), QClipboard::Clipboard);
    held_ = held;
    // Only X11 says whether the selection really became ours.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !clipboard->ownsClipboard())
      throw std::runtime_error("クリップボードを開けません");
  }

  // The picture lives with Qt's copy of the data: gone when another program took the clipboard.
  void compact() override { compactInBackground(held_.lock()); }

 private:
  std::weak_ptr<ClipboardPicture> held_;
};

}  // namespace

void compactInBackground(const std::shared_ptr<ClipboardPicture>& picture) {
  if (!picture || picture->compact()) return;
  // The global pool's threads are waited for when the application ends.
  QThreadPool::globalInstance()->start([picture] { picture->png(); });
}

std::unique_ptr<Clipboard> createQtClipboard() { return std::make_unique<QtClipboard>(); }

}  // namespace zol
