// The corner panel as a wlr-layer-shell surface: on the overlay layer, anchored to the bottom
// and right edges of the usable area (exclusive zone 0: beside the panels that keep an edge),
// with no keyboard interactivity, so the compositor never gives it the focus. The content is
// drawn with QPainter into shared memory at the output's integer scale. Its own Wayland
// connection, read when its socket has data, leaves Qt's untouched.

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSocketNotifier>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/overlay/corner_panel_backends.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/wlr_connection.h"
// The protocol names a parameter "namespace", a C++ keyword.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace zol {
namespace {

// How long hide() waits at most for the compositor to answer.
constexpr auto kHideLimit = std::chrono::seconds(2);
// How long the first look at the globals may take.
constexpr auto kGlobalsLimit = std::chrono::seconds(2);

struct Output {
  std::uint32_t name = 0;  // the registry's
  wl_output* output = nullptr;
  int scale = 1;
};

struct Buffer {
  std::unique_ptr<ShmBuffer> shm;
  bool busy = false;  // the compositor holds it until it releases it
};

class LayerShellPanel : public CornerPanel {
 public:
  explicit LayerShellPanel(int margin) : margin_(margin) {}

  ~LayerShellPanel() override {
    notifier_.reset();
    destroySurface();
    buffers_.clear();
    outputs_.clear();
    if (pointer_) wl_pointer_destroy(pointer_);
    if (seat_) wl_seat_destroy(seat_);
    if (shell_) zwlr_layer_shell_v1_destroy(shell_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
  }

  // Connects and binds the globals; false where something the panel needs is missing.
  bool connect() {
    display_ = connectWayland();
    if (!display_) return false;
    registry_ = wl_display_get_registry(display_.get());
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) {
          static_cast<LayerShellPanel*>(data)->announce(registry, name, interface, version);
        },
        [](void* data, wl_registry*, std::uint32_t name) {
          static_cast<LayerShellPanel*>(data)->withdraw(name);
        }};
    wl_registry_add_listener(registry_, &listener, this);
    const WaylandDeadline deadline = std::chrono::steady_clock::now() + kGlobalsLimit;
    // The second round trip brings the outputs' scales and the seat's capabilities.
    if (!roundtripUntil(display_.get(), deadline) || !roundtripUntil(display_.get(), deadline))
      return false;
    if (!compositor_ || !shm_ || !shell_) return false;
    notifier_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_.get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    return true;
  }

  void show(QWidget& content) override {
    if (broken_) return;
    content_ = &content;
    const QSize size = content.size();
    if (!surface_) {
      surface_ = wl_compositor_create_surface(compositor_);
      static wl_surface_listener surfaceListener = [] {
        wl_surface_listener l{};
        l.enter = [](void* data, wl_surface*, wl_output* output) {
          static_cast<LayerShellPanel*>(data)->entered(output);
        };
        l.leave = [](void*, wl_surface*, wl_output*) {};
        return l;
      }();
      wl_surface_add_listener(surface_, &surfaceListener, this);
      layer_ = zwlr_layer_shell_v1_get_layer_surface(
          shell_, surface_, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "zol-screenshot-countdown");
      static const zwlr_layer_surface_v1_listener layerListener = {
          [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
             std::uint32_t) {
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            auto* self = static_cast<LayerShellPanel*>(data);
            self->configured_ = true;
            self->draw();
          },
          [](void* data, zwlr_layer_surface_v1*) {
            // The compositor took the surface away (its output went): made anew next time.
            static_cast<LayerShellPanel*>(data)->destroySurface();
          }};
      zwlr_layer_surface_v1_add_listener(layer_, &layerListener, this);
      zwlr_layer_surface_v1_set_anchor(
          layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
      zwlr_layer_surface_v1_set_margin(layer_, 0, margin_, margin_, 0);
      zwlr_layer_surface_v1_set_exclusive_zone(layer_, 0);
      zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, 0);
      zwlr_layer_surface_v1_set_size(layer_, static_cast<std::uint32_t>(size.width()),
                                     static_cast<std::uint32_t>(size.height()));
      scale_ = std::max(1, largestScale());
      configured_ = false;
      wl_surface_commit(surface_);  // no buffer before the first configure
      size_ = size;
    } else if (configured_) {
      if (size != size_) {
        zwlr_layer_surface_v1_set_size(layer_, static_cast<std::uint32_t>(size.width()),
                                       static_cast<std::uint32_t>(size.height()));
        size_ = size;
      }
      draw();
    }
    flush();
  }

  void hide() override {
    content_ = nullptr;
    if (!surface_ || broken_) {
      destroySurface();
      return;
    }
    destroySurface();
    // Once the compositor has answered, it has taken the surface off its outputs; their next
    // frame, and any picture of them, is made without it.
    if (!roundtripUntil(display_.get(), std::chrono::steady_clock::now() + kHideLimit))
      broken_ = true;
  }

  bool shown() const override { return surface_ != nullptr; }

 private:
  void announce(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version) {
    const std::string iface = interface;
    if (iface == wl_compositor_interface.name && version >= 3) {
      // version 3: set_buffer_scale
      compositor_ = static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, 3));
    } else if (iface == wl_shm_interface.name) {
      shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (iface == zwlr_layer_shell_v1_interface.name) {
      shell_ = static_cast<zwlr_layer_shell_v1*>(
          wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 3u)));
    } else if (iface == wl_seat_interface.name && !seat_) {
      seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
      static wl_seat_listener seatListener = [] {
        wl_seat_listener l{};
        l.capabilities = [](void* data, wl_seat*, std::uint32_t caps) {
          static_cast<LayerShellPanel*>(data)->seatCapabilities(caps);
        };
        return l;
      }();
      wl_seat_add_listener(seat_, &seatListener, this);
    } else if (iface == wl_output_interface.name && version >= 2) {
      // version 2: the scale event
      auto o = std::make_unique<Output>();
      o->name = name;
      o->output =
          static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
      static wl_output_listener outputListener = [] {
        wl_output_listener l{};
        l.geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t, const char*, const char*, std::int32_t) {};
        l.mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {};
        l.done = [](void*, wl_output*) {};
        l.scale = [](void* data, wl_output*, std::int32_t factor) {
          static_cast<Output*>(data)->scale = factor;
        };
        return l;
      }();
      wl_output_add_listener(o->output, &outputListener, o.get());
      outputs_.push_back(std::move(o));
    }
  }

  void withdraw(std::uint32_t name) {
    for (auto it = outputs_.begin(); it != outputs_.end(); ++it) {
      if ((*it)->name != name) continue;
      if (entered_ == (*it)->output) entered_ = nullptr;
      wl_output_destroy((*it)->output);
      outputs_.erase(it);
      return;
    }
  }

  int largestScale() const {
    int scale = 1;
    for (const auto& o : outputs_) scale = std::max(scale, o->scale);
    return scale;
  }

  // The surface is on `output` now: drawn anew at its scale when that differs.
  void entered(wl_output* output) {
    entered_ = output;
    for (const auto& o : outputs_) {
      if (o->output != output) continue;
      const int scale = std::max(1, o->scale);
      if (scale != scale_) {
        scale_ = scale;
        if (configured_) draw();
      }
    }
  }

  void seatCapabilities(std::uint32_t caps) {
    const bool hasPointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (hasPointer && !pointer_) {
      pointer_ = wl_seat_get_pointer(seat_);
      static wl_pointer_listener pointerListener = [] {
        wl_pointer_listener l{};
        l.enter = [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x,
                     wl_fixed_t y) {
          auto* self = static_cast<LayerShellPanel*>(data);
          self->pointerInside_ = surface != nullptr && surface == self->surface_;
          self->pointerX_ = wl_fixed_to_double(x);
          self->pointerY_ = wl_fixed_to_double(y);
        };
        l.leave = [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
          auto* self = static_cast<LayerShellPanel*>(data);
          self->pointerInside_ = false;
          self->pressed_ = false;
        };
        l.motion = [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
          auto* self = static_cast<LayerShellPanel*>(data);
          self->pointerX_ = wl_fixed_to_double(x);
          self->pointerY_ = wl_fixed_to_double(y);
        };
        l.button = [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                      std::uint32_t state) {
          static_cast<LayerShellPanel*>(data)->pointerButton(button, state);
        };
        l.axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {};
        return l;
      }();
      wl_pointer_add_listener(pointer_, &pointerListener, this);
    } else if (!hasPointer && pointer_) {
      wl_pointer_destroy(pointer_);
      pointer_ = nullptr;
      pointerInside_ = pressed_ = false;
    }
  }

  void pointerButton(std::uint32_t button, std::uint32_t state) {
    if (button != BTN_LEFT || !pointerInside_) return;
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
      pressed_ = true;
      return;
    }
    if (!pressed_) return;
    pressed_ = false;
    if (onClick) onClick(static_cast<int>(pointerX_), static_cast<int>(pointerY_));
  }

  // A buffer of this size the compositor does not hold, made when there is none.
  ShmBuffer* freeBuffer(std::uint32_t width, std::uint32_t height) {
    buffers_.erase(std::remove_if(buffers_.begin(), buffers_.end(),
                                  [&](const std::unique_ptr<Buffer>& b) {
                                    return !b->busy &&
                                           (b->shm->width() != width || b->shm->height() != height);
                                  }),
                   buffers_.end());
    for (const auto& b : buffers_)
      if (!b->busy) {
        b->busy = true;
        return b->shm.get();
      }
    auto b = std::make_unique<Buffer>();
    b->shm = ShmBuffer::create(shm_, "zol-corner-panel", WL_SHM_FORMAT_XRGB8888, width, height,
                               width * 4);
    if (!b->shm) return nullptr;
    static const wl_buffer_listener listener = {
        [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
    wl_buffer_add_listener(b->shm->buffer(), &listener, b.get());
    b->busy = true;
    buffers_.push_back(std::move(b));
    return buffers_.back()->shm.get();
  }

  void draw() {
    if (!surface_ || !configured_ || !content_) return;
    const int w = size_.width() * scale_, h = size_.height() * scale_;
    if (w <= 0 || h <= 0) return;
    ShmBuffer* buffer = freeBuffer(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    if (!buffer) return;
    QImage image(buffer->pixels(), w, h, static_cast<qsizetype>(buffer->stride()),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(scale_);
    image.fill(content_->palette().color(QPalette::Window));
    {
      QPainter painter(&image);
      content_->render(&painter, QPoint(), QRegion(),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    wl_surface_set_buffer_scale(surface_, scale_);
    wl_surface_attach(surface_, buffer->buffer(), 0, 0);
    wl_surface_damage(surface_, 0, 0, size_.width(), size_.height());
    wl_surface_commit(surface_);
  }

  void destroySurface() {
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
    layer_ = nullptr;
    surface_ = nullptr;
    configured_ = false;
    entered_ = nullptr;
    pointerInside_ = pressed_ = false;
    // A destroyed surface's buffers need not come back released.
    buffers_.clear();
  }

  void flush() {
    if (!broken_ && !flushWayland(display_.get())) broken_ = true;
  }

  // The socket has data: read it without blocking and dispatch what came.
  void readEvents() {
    wl_display* d = display_.get();
    if (broken_) return;
    if (wl_display_prepare_read(d) == 0) {
      if (wl_display_read_events(d) < 0) broken_ = true;
    }
    if (!broken_ && wl_display_dispatch_pending(d) < 0) broken_ = true;
    flush();
    if (broken_) notifier_->setEnabled(false);
  }

  const int margin_;
  WaylandDisplayPtr display_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  zwlr_layer_shell_v1* shell_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool broken_ = false;  // the compositor went away or ended the connection

  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  bool configured_ = false;
  QSize size_;
  int scale_ = 1;
  wl_output* entered_ = nullptr;
  QWidget* content_ = nullptr;

  bool pointerInside_ = false, pressed_ = false;
  double pointerX_ = 0, pointerY_ = 0;
};

}  // namespace

std::unique_ptr<CornerPanel> createLayerShellPanel(int margin) {
  auto panel = std::make_unique<LayerShellPanel>(margin);
  if (!panel->connect()) return nullptr;
  return panel;
}

}  // namespace zol
