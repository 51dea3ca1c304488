// The clipboard through wlr-data-control (sway, KWin): the selection is set on a
// connection of our own without focus or serial, and served from the GUI event loop.

#include <unistd.h>
#include <wayland-client.h>

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/clipboard/clipboard_backends.h"
#include "platform/clipboard/clipboard_transfer_qt.h"
#include "platform/wayland/wlr_connection.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace zol {
namespace {

constexpr auto kAnswerTime = std::chrono::seconds(5);
constexpr char kPngType[] = "image/png";

const char* const kClipboardText = "クリップボードを開けません";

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
            self->seat_ =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
          }
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(registry_, &listener, this);
    if (!roundtripUntil(display_.get(), std::chrono::steady_clock::now() + kAnswerTime) ||
        !manager_ || !seat_) {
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
    readable_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_.get()), QSocketNotifier::Read);
    connect(readable_.get(), &QSocketNotifier::activated, this, &DataControlClipboard::readEvents);
    broken_ = false;
    flush();
    return true;
  }

  void compact() override { compactInBackground(picture_); }

  void setImage(std::shared_ptr<Bitmap24> picture) override {
    // The PNG file is made when a reader first asks for it, or the program idles: a capture
    // does not wait for it.
    auto held = std::make_shared<ClipboardPicture>(std::move(picture));
    if (broken_) {
      disconnectFromCompositor();
      if (!connectToCompositor()) throw std::runtime_error(kClipboardText);
    }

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
    picture_ = std::move(held);
    if (!flush()) throw std::runtime_error(kClipboardText);
  }

 private:
  void send(zwlr_data_control_source_v1* source, const char* mimeType, int fd) {
    if (source != source_ || std::string_view(mimeType) != kPngType) {
      close(fd);
      return;
    }
    auto png = picture_ ? picture_->png() : nullptr;
    if (!png) {
      close(fd);
      return;
    }
    new ClipboardTransfer(fd, std::move(png), this);  // deletes itself when done
  }

  void cancelled(zwlr_data_control_source_v1* source) {
    zwlr_data_control_source_v1_destroy(source);
    if (source == source_) {
      source_ = nullptr;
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
  // The selection's picture.
  std::shared_ptr<ClipboardPicture> picture_;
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
