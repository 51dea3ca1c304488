// The clipboard through wlr-data-control (sway, KWin): the selection is set on a
// connection of our own without focus or serial, and served from the GUI event loop.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/clipboard_backends.h"
#include "platform/wlr_connection.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace zol {
namespace {

constexpr auto kAnswerTime = std::chrono::seconds(5);
// A reader that takes nothing for this long is given up.
constexpr int kStalledReaderMs = 30000;
constexpr char kPngType[] = "image/png";

const char* const kClipboardText = "クリップボードを開けません";

// write() that cannot kill the program with SIGPIPE when the reader went away: the signal
// is blocked on this thread around the call and a SIGPIPE it raised is taken back.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe, old, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  const ssize_t n = write(fd, data, size);
  const int error = errno;
  if (n < 0 && error == EPIPE && !wasPending) {
    const timespec now{0, 0};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return n;
}

// One reader's request: the bytes go out as the pipe takes them, driven by the event loop.
class Transfer final : public QObject {
 public:
  Transfer(int fd, std::shared_ptr<const QByteArray> data, QObject* parent)
      : QObject(parent), fd_(fd), data_(std::move(data)), writable_(fd, QSocketNotifier::Write, this) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    connect(&writable_, &QSocketNotifier::activated, this, &Transfer::pump);
    stalled_.setSingleShot(true);
    stalled_.setInterval(kStalledReaderMs);
    connect(&stalled_, &QTimer::timeout, this, &Transfer::finish);
    stalled_.start();
    pump();
  }
  ~Transfer() override {
    if (fd_ >= 0) close(fd_);
  }

 private:
  void pump() {
    while (sent_ < data_->size()) {
      const ssize_t n = writeWithoutSigpipe(fd_, data_->constData() + sent_,
                                            static_cast<std::size_t>(data_->size() - sent_));
      if (n > 0) {
        sent_ += n;
        stalled_.start();
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        return;  // the notifier says when the pipe has room again
      } else {
        break;  // the reader went away
      }
    }
    finish();
  }
  void finish() {
    writable_.setEnabled(false);
    stalled_.stop();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    deleteLater();
  }

  int fd_;
  std::shared_ptr<const QByteArray> data_;
  qsizetype sent_ = 0;
  QSocketNotifier writable_;
  QTimer stalled_;
};

class DataControlClipboard final : public QObject, public Clipboard {
 public:
  ~DataControlClipboard() override { disconnectFromCompositor(); }

  // Connects and finds the manager and a seat. False when they are not offered.
  bool connectToCompositor() {
    display_ = connectWayland();
    if (!display_) return false;
    registry_ = wl_display_get_registry(display_.get());
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t) {
          auto* self = static_cast<DataControlClipboard*>(data);
          const std::string_view iface(interface);
          if (iface == zwlr_data_control_manager_v1_interface.name && !self->manager_) {
            self->manager_ = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
          } else if (iface == wl_seat_interface.name && !self->seat_) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
          }
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(registry_, &listener, this);
    if (!roundtripUntil(display_.get(), std::chrono::steady_clock::now() + kAnswerTime) || !manager_ ||
        !seat_) {
      disconnectFromCompositor();
      return false;
    }
    device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
    static const zwlr_data_control_device_v1_listener deviceListener = {
        // Offers of other clients' selections: not read, only released.
        [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {},
        [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
          if (offer) zwlr_data_control_offer_v1_destroy(offer);
        },
        [](void* data, zwlr_data_control_device_v1*) {
          static_cast<DataControlClipboard*>(data)->broken_ = true;
        },
        [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
          if (offer) zwlr_data_control_offer_v1_destroy(offer);
        },
    };
    zwlr_data_control_device_v1_add_listener(device_, &deviceListener, this);
    readable_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_.get()),
                                                  QSocketNotifier::Read);
    connect(readable_.get(), &QSocketNotifier::activated, this, &DataControlClipboard::readEvents);
    broken_ = false;
    flush();
    return true;
  }

  void setImage(const Bitmap24& picture) override {
    if (picture.empty()) throw std::invalid_argument("empty picture");
    if (broken_) {
      disconnectFromCompositor();
      if (!connectToCompositor()) throw std::runtime_error(kClipboardText);
    }
    auto png = std::make_shared<QByteArray>(encodePng(picture));
    if (png->isEmpty()) throw std::runtime_error(kClipboardText);

    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager_);
    static const zwlr_data_control_source_v1_listener sourceListener = {
        [](void* data, zwlr_data_control_source_v1* source, const char* mimeType, std::int32_t fd) {
          static_cast<DataControlClipboard*>(data)->send(source, mimeType, fd);
        },
        [](void* data, zwlr_data_control_source_v1* source) {
          static_cast<DataControlClipboard*>(data)->cancelled(source);
        },
    };
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, this);
    zwlr_data_control_source_v1_offer(source, kPngType);
    zwlr_data_control_device_v1_set_selection(device_, source);
    // The previous source is cancelled by the compositor and destroyed then.
    if (source_) zwlr_data_control_source_v1_destroy(source_);
    source_ = source;
    png_ = std::move(png);
    if (!flush()) throw std::runtime_error(kClipboardText);
  }

 private:
  static QByteArray encodePng(const Bitmap24& picture) {
    // A view of the capture's rows; PNG stores R,G,B, so one swapped copy is made.
    const QImage view(picture.data(), picture.width(), picture.height(),
                      static_cast<qsizetype>(picture.stride()), QImage::Format_BGR888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Fast deflate: screen pictures are mostly flat colour and shrink well even so.
    writer.setQuality(90);
    if (!writer.write(view.convertToFormat(QImage::Format_RGB888))) return QByteArray();
    buffer.close();
    return bytes;
  }

  void send(zwlr_data_control_source_v1* source, const char* mimeType, int fd) {
    if (source != source_ || !png_ || std::string_view(mimeType) != kPngType) {
      close(fd);
      return;
    }
    new Transfer(fd, png_, this);  // deletes itself when done
  }

  void cancelled(zwlr_data_control_source_v1* source) {
    zwlr_data_control_source_v1_destroy(source);
    if (source == source_) {
      source_ = nullptr;
      png_.reset();
    }
  }

  void readEvents() {
    wl_display* d = display_.get();
    if (wl_display_prepare_read(d) == 0 && wl_display_read_events(d) < 0) {
      lost();
      return;
    }
    if (wl_display_dispatch_pending(d) < 0) {
      lost();
      return;
    }
    flush();
  }

  bool flush() {
    if (!display_) return false;
    if (!flushWayland(display_.get())) {
      lost();
      return false;
    }
    return true;
  }

  // The compositor ended the connection: the next picture connects anew.
  void lost() {
    broken_ = true;
    if (readable_) readable_->setEnabled(false);
  }

  void disconnectFromCompositor() {
    readable_.reset();
    png_.reset();
    if (source_) zwlr_data_control_source_v1_destroy(source_);
    source_ = nullptr;
    if (device_) zwlr_data_control_device_v1_destroy(device_);
    device_ = nullptr;
    if (manager_) zwlr_data_control_manager_v1_destroy(manager_);
    manager_ = nullptr;
    if (seat_) wl_seat_destroy(seat_);
    seat_ = nullptr;
    if (registry_) wl_registry_destroy(registry_);
    registry_ = nullptr;
    display_.reset();
  }

  WaylandDisplayPtr display_;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwlr_data_control_manager_v1* manager_ = nullptr;
  zwlr_data_control_device_v1* device_ = nullptr;
  zwlr_data_control_source_v1* source_ = nullptr;
  std::shared_ptr<const QByteArray> png_;
  std::unique_ptr<QSocketNotifier> readable_;
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<Clipboard> createDataControlClipboard() {
  auto c = std::make_unique<DataControlClipboard>();
  if (!c->connectToCompositor()) return nullptr;
  return c;
}

}  // namespace zol
