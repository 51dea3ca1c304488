// The clipboard where the compositor offers no data-control protocol (GNOME's mutter).
//
// mutter takes a wl_data_device.set_selection only from the client that has the keyboard
// focus, and only with a serial not older than the one of the selection it replaces (that
// of the program the user last copied from). A resident program woken by a desktop
// shortcut or a D-Bus request has neither: Qt sends the serial of the last key or button
// event it received, often none. The capture's preview window, shown and raised right
// after, gets the focus; the compositor then sends every wl_keyboard of ours an enter
// event with a fresh serial. So this clipboard keeps a keyboard and a data device of its
// own on Qt's Wayland connection (same client, so the focus is ours too), holds the
// picture until our focus comes, and takes the selection with that enter serial.
//
// The globals are bound through QWaylandClientExtension on Qt's own registry; every object
// lives on Qt's event queue, so its events arrive on the GUI thread like Qt's own.

#include <unistd.h>

#include <wayland-client.h>

#include <QGuiApplication>
#include <QTimer>
#include <QtWaylandClient/QWaylandClientExtension>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/clipboard/clipboard_backends.h"
#include "platform/clipboard/clipboard_transfer_qt.h"

namespace zol {
namespace {

// How long a picture waits for our window to get the focus (the preview shows ~400 ms).
constexpr int kFocusWaitMs = 5000;
constexpr const char* kPngType = "image/png";

// One global of Qt's registry, bound once it is announced.
class Global final : public QWaylandClientExtension {
 public:
  Global(const wl_interface* interface, int maxVersion, std::function<void(void*)> bound)
      : QWaylandClientExtension(maxVersion), interface_(interface), bound_(std::move(bound)) {}
  ~Global() override {
    if (proxy_) wl_proxy_destroy(static_cast<wl_proxy*>(proxy_));
  }
  const wl_interface* extensionInterface() const override { return interface_; }
  void bind(wl_registry* registry, int id, int version) override {
    if (proxy_) return;
    const int v = qMin(version, this->version());
    setVersion(v);
    proxy_ =
        wl_registry_bind(registry, static_cast<uint32_t>(id), interface_, static_cast<uint32_t>(v));
    if (bound_) bound_(proxy_);
  }
  void* proxy() const { return proxy_; }

 private:
  const wl_interface* interface_;
  std::function<void(void*)> bound_;
  void* proxy_ = nullptr;
};

class FocusSerialClipboard final : public Clipboard {
 public:
  FocusSerialClipboard()
      : seat_(&wl_seat_interface, 5, [this](void* p) { seatBound(static_cast<wl_seat*>(p)); }),
        manager_(&wl_data_device_manager_interface, 3, [this](void*) { makeDevice(); }) {
    expiry_.setSingleShot(true);
    QObject::connect(&expiry_, &QTimer::timeout, [this] { pending_.reset(); });
  }

  ~FocusSerialClipboard() override {
    dropSource();
    if (offer_) wl_data_offer_destroy(offer_);
    if (device_) wl_data_device_destroy(device_);
    if (keyboard_) wl_keyboard_destroy(keyboard_);
  }

  void compact() override {
    compactInBackground(picture_);
    compactInBackground(pending_);
  }

  void setImage(std::shared_ptr<Bitmap24> picture) override {
    pending_ = std::make_shared<ClipboardPicture>(std::move(picture));
    if (focused_) {
      publish(serial_);
    } else {
      expiry_.start(kFocusWaitMs);
    }
  }

 private:
  // ---------------------------------------------------------------- seat and keyboard
  void seatBound(wl_seat* seat) {
    static const wl_seat_listener listener = {
        [](void* self, wl_seat*, uint32_t caps) {
          static_cast<FocusSerialClipboard*>(self)->capabilities(caps);
        },
        [](void*, wl_seat*, const char*) {},
    };
    wl_seat_add_listener(seat, &listener, this);
    makeDevice();
  }

  void capabilities(uint32_t caps) {
    auto* seat = static_cast<wl_seat*>(seat_.proxy());
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_) {
      keyboard_ = wl_seat_get_keyboard(seat);
      static const wl_keyboard_listener listener = {
          [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { ::close(fd); },
          [](void* self, wl_keyboard*, uint32_t serial, wl_surface*, wl_array*) {
            static_cast<FocusSerialClipboard*>(self)->entered(serial);
          },
          [](void* self, wl_keyboard*, uint32_t, wl_surface*) {
            static_cast<FocusSerialClipboard*>(self)->focused_ = false;
          },
          [](void* self, wl_keyboard*, uint32_t serial, uint32_t, uint32_t, uint32_t) {
            static_cast<FocusSerialClipboard*>(self)->serial_ = serial;
          },
          [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
          [](void*, wl_keyboard*, int32_t, int32_t) {},
      };
      wl_keyboard_add_listener(keyboard_, &listener, this);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard_) {
      wl_keyboard_destroy(keyboard_);
      keyboard_ = nullptr;
      focused_ = false;
    }
  }

  void entered(uint32_t serial) {
    focused_ = true;
    serial_ = serial;
    if (pending_) publish(serial);
  }

  // ---------------------------------------------------------------- selection
  void makeDevice() {
    if (device_ || !seat_.proxy() || !manager_.proxy()) return;
    device_ = wl_data_device_manager_get_data_device(
        static_cast<wl_data_device_manager*>(manager_.proxy()),
        static_cast<wl_seat*>(seat_.proxy()));
    // Offers of other programs' selections are not read here; each one is released when
    // the next one replaces it.
    static const wl_data_device_listener listener = {
        [](void*, wl_data_device*, wl_data_offer*) {},
        [](void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
           wl_data_offer* o) {
          if (o) wl_data_offer_destroy(o);
        },
        [](void*, wl_data_device*) {},
        [](void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {},
        [](void*, wl_data_device*) {},
        [](void* self, wl_data_device*, wl_data_offer* o) {
          auto* c = static_cast<FocusSerialClipboard*>(self);
          if (c->offer_ && c->offer_ != o) wl_data_offer_destroy(c->offer_);
          c->offer_ = o;
        },
    };
    wl_data_device_add_listener(device_, &listener, this);
  }

  void publish(uint32_t serial) {
    expiry_.stop();
    if (!device_) return;  // no clipboard on this compositor
    dropSource();
    picture_ = std::move(pending_);
    source_ = wl_data_device_manager_create_data_source(
        static_cast<wl_data_device_manager*>(manager_.proxy()));
    static const wl_data_source_listener listener = {
        [](void*, wl_data_source*, const char*) {},
        [](void* self, wl_data_source*, const char* type, int32_t fd) {
          static_cast<FocusSerialClipboard*>(self)->send(type, fd);
        },
        [](void* self, wl_data_source* s) {
          auto* c = static_cast<FocusSerialClipboard*>(self);
          if (c->source_ == s) c->dropSource();
        },
        [](void*, wl_data_source*) {},
        [](void*, wl_data_source*) {},
        [](void*, wl_data_source*, uint32_t) {},
    };
    wl_data_source_add_listener(source_, &listener, this);
    wl_data_source_offer(source_, kPngType);
    wl_data_device_set_selection(device_, source_, serial);
  }

  void send(const char* type, int fd) {
    // The file is made once, on the first request or when the program idles: most captures
    // are never pasted.
    auto png = std::strcmp(type, kPngType) == 0 && picture_ ? picture_->png() : nullptr;
    if (!png) {
      ::close(fd);
      return;
    }
    new ClipboardTransfer(fd, std::move(png), &transfers_);  // deletes itself when done
  }

  void dropSource() {
    if (source_) wl_data_source_destroy(source_);
    source_ = nullptr;
    picture_.reset();
  }

  Global seat_;
  Global manager_;
  wl_keyboard* keyboard_ = nullptr;
  wl_data_device* device_ = nullptr;
  wl_data_source* source_ = nullptr;
  wl_data_offer* offer_ = nullptr;
  bool focused_ = false;
  uint32_t serial_ = 0;
  // The picture waiting for our focus, and the one of our selection.
  std::shared_ptr<ClipboardPicture> pending_;
  std::shared_ptr<ClipboardPicture> picture_;
  QTimer expiry_;
  QObject transfers_;  // parent of the transfers in flight
};

}  // namespace

std::unique_ptr<Clipboard> createSessionClipboard() {
  // Only a Wayland client of the compositor itself can take the selection this way.
  if (QGuiApplication::platformName() != QLatin1String("wayland")) return nullptr;
  return std::make_unique<FocusSerialClipboard>();
}

}  // namespace zol
