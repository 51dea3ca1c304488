// The clipboard through wlr-data-control (sway, KWin): the selection is set on a
// connection of our own without focus or serial, and served from the GUI event loop.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <zlib.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clipboard_backends.h"
#include "platform/wlr_connection.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace zol {
namespace {

constexpr auto kAnswerTime = std::chrono::seconds(5);
// A reader that takes nothing for this long is given up.
constexpr int kStalledReaderMs = 30000;
constexpr char kPngType[] = "image/png";
constexpr int kPngLevel = 1;
constexpr int kPngStrategy = Z_RLE;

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

// A copy of a capture's pixels (B,G,R rows as in Bitmap24) in memory mapped for it alone:
// its pages are made in one go (one by one on first touch costs more than the copy itself)
// and go back to the system when it is destroyed.
class PixelCopy {
 public:
  explicit PixelCopy(const Bitmap24& picture)
      : width_(picture.width()), height_(picture.height()), stride_(picture.stride()),
        size_(picture.sizeBytes()) {
    data_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (data_ == MAP_FAILED) throw std::runtime_error("クリップボードを開けません");
    std::memcpy(data_, picture.data(), size_);
  }
  PixelCopy(const PixelCopy&) = delete;
  PixelCopy& operator=(const PixelCopy&) = delete;
  ~PixelCopy() { munmap(data_, size_); }

  int width() const { return width_; }
  int height() const { return height_; }
  const std::uint8_t* row(int y) const {
    return static_cast<const std::uint8_t*>(data_) + stride_ * static_cast<std::size_t>(y);
  }

 private:
  int width_, height_;
  std::size_t stride_, size_;
  void* data_;
};

void putBigEndian(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v >> 24);
  at[1] = static_cast<std::uint8_t>(v >> 16);
  at[2] = static_cast<std::uint8_t>(v >> 8);
  at[3] = static_cast<std::uint8_t>(v);
}

// The picture as a PNG file: 8-bit RGB rows with the Sub filter in one IDAT chunk,
// deflated by zlib for speed rather than size (run-length matches only: after the Sub
// filter flat screen areas are runs of zeros and shrink to almost nothing). Empty when
// zlib fails.
QByteArray encodePng(const PixelCopy& picture) {
  const auto width = static_cast<std::uint32_t>(picture.width());
  const auto height = static_cast<std::uint32_t>(picture.height());
  const std::size_t rowBytes = 1 + std::size_t{3} * width;
  z_stream z{};
  if (deflateInit2(&z, kPngLevel, Z_DEFLATED, 15, 8, kPngStrategy) != Z_OK) return QByteArray();
  const uLong packed = deflateBound(&z, static_cast<uLong>(rowBytes * height));
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr std::size_t kHeader = 8 + 25, kChunk = 12;
  QByteArray file(static_cast<qsizetype>(kHeader + kChunk + packed + kChunk), Qt::Uninitialized);
  auto* out = reinterpret_cast<std::uint8_t*>(file.data());
  std::memcpy(out, signature, 8);
  std::uint8_t* ihdr = out + 8;
  putBigEndian(ihdr, 13);
  std::memcpy(ihdr + 4, "IHDR", 4);
  putBigEndian(ihdr + 8, width);
  putBigEndian(ihdr + 12, height);
  const std::uint8_t format[5] = {8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, filter method 0, no interlace
  std::memcpy(ihdr + 16, format, 5);
  putBigEndian(ihdr + 21, static_cast<std::uint32_t>(crc32(0, ihdr + 4, 17)));

  std::uint8_t* idat = out + kHeader;
  std::memcpy(idat + 4, "IDAT", 4);
  z.next_out = idat + 8;
  z.avail_out = static_cast<uInt>(packed);
  std::vector<std::uint8_t> row(rowBytes);
  row[0] = 1;  // filter type Sub: each byte less the same channel of the pixel before
  int status = Z_OK;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* s = picture.row(static_cast<int>(y));
    std::uint8_t* d = row.data() + 1;
    std::uint8_t r = 0, g = 0, b = 0;
    for (std::uint32_t x = 0; x < width; ++x, s += 3, d += 3) {
      d[0] = static_cast<std::uint8_t>(s[2] - r);
      d[1] = static_cast<std::uint8_t>(s[1] - g);
      d[2] = static_cast<std::uint8_t>(s[0] - b);
      r = s[2];
      g = s[1];
      b = s[0];
    }
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(rowBytes);
    status = deflate(&z, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR || z.avail_in != 0) break;  // (no room left: cannot happen)
  }
  const bool ok = status == Z_STREAM_END;
  const auto length = static_cast<std::uint32_t>(z.total_out);
  deflateEnd(&z);
  if (!ok) return QByteArray();
  putBigEndian(idat, length);
  putBigEndian(idat + 8 + length, static_cast<std::uint32_t>(crc32(0, idat + 4, 4 + length)));
  std::uint8_t* iend = idat + kChunk + length;
  putBigEndian(iend, 0);
  std::memcpy(iend + 4, "IEND", 4);
  putBigEndian(iend + 8, static_cast<std::uint32_t>(crc32(0, iend + 4, 4)));
  file.truncate(static_cast<qsizetype>(kHeader + kChunk + length + kChunk));
  return file;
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
    // The PNG file is made when a reader first asks for it: a capture does not wait for it.
    auto copy = std::make_unique<PixelCopy>(picture);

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
    png_.reset();
    picture_ = std::move(copy);
    if (!flush()) throw std::runtime_error(kClipboardText);
  }

 private:
  void send(zwlr_data_control_source_v1* source, const char* mimeType, int fd) {
    if (source != source_ || std::string_view(mimeType) != kPngType) {
      close(fd);
      return;
    }
    if (!png_ && picture_) {
      png_ = std::make_shared<const QByteArray>(encodePng(*picture_));
      picture_.reset();
    }
    if (!png_ || png_->isEmpty()) {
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
      picture_.reset();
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
    picture_.reset();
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
  // The selection's picture until a reader asks for it, then its PNG file.
  std::unique_ptr<PixelCopy> picture_;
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
