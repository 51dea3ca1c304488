#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <stdexcept>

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
    // A view of the capture's rows (B,G,R, padded rows), copied into Qt's own pixels.
    const QImage view(picture.data(), picture.width(), picture.height(),
                      static_cast<qsizetype>(picture.stride()), QImage::Format_BGR888);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(view.convertToFormat(QImage::Format_RGB32), QClipboard::Clipboard);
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
