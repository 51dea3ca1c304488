#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <cstring>
#include <stdexcept>

#include "base/buffer_pool.h"
#include "platform/clipboard.h"
#include "platform/clipboard_backends.h"
#include "platform/desktop_session.h"

namespace zol {
namespace {

class QtClipboard final : public Clipboard {
 public:
  void setImage(const Bitmap24& picture) override {
    if (picture.empty()) throw std::invalid_argument("empty picture");
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) throw std::runtime_error("クリップボードを開けません");
    // The clipboard's own copy of the capture's rows (B,G,R, padded rows), in a block of the
    // capture pool: its pages are those of an earlier copy, and go back to the pool once the
    // clipboard lets the picture go. Readers get it converted to what they ask for.
    auto* held = new PooledBlock(captureBufferPool().take(picture.sizeBytes()));
    std::memcpy(held->data(), picture.data(), picture.sizeBytes());
    const QImage image(
        static_cast<const uchar*>(held->data()), picture.width(), picture.height(),
        static_cast<qsizetype>(picture.stride()), QImage::Format_BGR888,
        [](void* block) { delete static_cast<PooledBlock*>(block); }, held);
    if (image.isNull()) {  // not made: the block was not taken over
      delete held;
      throw std::runtime_error("クリップボードを開けません");
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(image, QClipboard::Clipboard);
    // Only X11 says whether the selection really became ours.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !clipboard->ownsClipboard())
      throw std::runtime_error("クリップボードを開けません");
  }
};

}  // namespace

std::unique_ptr<Clipboard> createSystemClipboard() {
  if (currentDesktopSession().wayland) {
    if (auto c = createDataControlClipboard()) return c;
    if (auto c = createSessionClipboard()) return c;
  }
  return std::make_unique<QtClipboard>();
}

}  // namespace zol
