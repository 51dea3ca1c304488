// wlroots compositors: the desktop through ext-image-copy-capture where the compositor
// offers it (wlroots 0.19 on), else through wlr-screencopy, chosen once at start, on a
// connection of our own; the focused window's place from sway's IPC, and its own pixels
// through ext-foreign-toplevel-image-capture-source where offered.
//
// The connection and each output's shared memory stay for a few seconds after a capture:
// captures in a row then reuse memory that both sides have already mapped (a fresh 1080p
// buffer costs the compositor and us thousands of page faults, more than the copy itself).
// After that everything is given back.

#include <wayland-client.h>

#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/screen/output_placement.h"
#include "platform/screen/screen_backends.h"
#include "platform/screen/screen_math.h"
#include "platform/screen/sway_ipc.h"
#include "platform/screen/sway_tree.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/wlr_connection.h"
#include "ext-foreign-toplevel-list-v1-client-protocol.h"
#include "ext-image-capture-source-v1-client-protocol.h"
#include "ext-image-copy-capture-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace zol {
namespace {

// How long the compositor may take to answer one step of a capture.
constexpr auto kAnswerTime = std::chrono::seconds(5);
// How long the screen copies' memory is kept after a capture (the connection stays).
constexpr int kKeepMs = 5000;

const char* const kNoCompositorText =
    "画面を取り込めません。\n"
    "Wayland コンポジタに接続できませんでした。デスクトップにログインし直してから、"
    "もう一度お試しください。";
const char* const kSilentText =
    "画面を取り込めません。\n"
    "コンポジタが画面の取り込みに 5 秒以内に応答しませんでした。"
    "しばらく待ってから、もう一度お試しください。";
const char* const kRefusedText =
    "画面を取り込めません。\n"
    "コンポジタが画面の取り込みを断りました（画面の電源が切れているか、構成が変わった"
    "ところかもしれません）。もう一度お試しください。";
const char* const kNoOutputText =
    "画面を取り込めません。\n"
    "コンポジタに画面（出力）がありません。";
const char* const kFormatText =
    "画面を取り込めません。\n"
    "コンポジタが、このプログラムの扱えない画素形式で画面を渡そうとしました。";
const char* const kMemoryText =
    "画面を取り込めません。\n"
    "画面の写しを受け取る共有メモリを用意できませんでした。メモリの空きを確かめてから、"
    "もう一度お試しください。";

struct Output {
  std::uint32_t name = 0;  // the registry's
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  int x = 0, y = 0, width = 0, height = 0;  // logical, in the desktop's layout
  bool placed = false, sized = false;
  int transform = 0;               // wl_output's: how the user sees its pixels turned
  std::unique_ptr<ShmBuffer> shm;  // from the last capture

  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    shm.reset();
    if (xdg) zxdg_output_v1_destroy(xdg);
    if (output) wl_output_destroy(output);
  }
};

// One capture of an output (or, through ext-image-copy-capture, of a window): by
// wlr-screencopy (`frame`) or by an ext-image-copy-capture session and its frame.
struct Frame {
  Output* output = nullptr;                    // none for a window
  std::unique_ptr<ShmBuffer>* keep = nullptr;  // where its buffer is kept between captures
  zwlr_screencopy_frame_v1* frame = nullptr;
  ext_image_copy_capture_session_v1* session = nullptr;
  ext_image_copy_capture_frame_v1* extFrame = nullptr;
  std::vector<std::uint32_t> offered;  // ext: the shm formats the session offers
  std::uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
  int transform = 0;  // how the user sees the pixels turned (wl_output's values)
  bool announced = false, ready = false, failed = false;

  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() {
    if (frame) zwlr_screencopy_frame_v1_destroy(frame);
    if (extFrame) ext_image_copy_capture_frame_v1_destroy(extFrame);
    if (session) ext_image_copy_capture_session_v1_destroy(session);
  }
  const ShmBuffer& shm() const { return **keep; }
  bool done() const { return ready || failed; }
  // The picture's size as the user sees it (turned a quarter: width and height swap).
  int shownWidth() const { return static_cast<int>(transform & 1 ? height : width); }
  int shownHeight() const { return static_cast<int>(transform & 1 ? width : height); }
  Rect place;  // where its pixels lie in the capture
};

// An ext-image-copy-capture session's constraints, then its frame's outcome.
const ext_image_copy_capture_session_v1_listener kSessionListener = {
    [](void* data, ext_image_copy_capture_session_v1*, std::uint32_t width, std::uint32_t height) {
      auto* f = static_cast<Frame*>(data);
      f->width = width;
      f->height = height;
    },
    [](void* data, ext_image_copy_capture_session_v1*, std::uint32_t format) {
      static_cast<Frame*>(data)->offered.push_back(format);
    },
    [](void*, ext_image_copy_capture_session_v1*, wl_array*) {},
    [](void*, ext_image_copy_capture_session_v1*, std::uint32_t, wl_array*) {},
    [](void* data, ext_image_copy_capture_session_v1*) {
      // The constraints are complete: the first format this program reads, the common
      // XRGB8888 / ARGB8888 first.
      auto* f = static_cast<Frame*>(data);
      std::stable_sort(f->offered.begin(), f->offered.end(),
                       [](std::uint32_t a, std::uint32_t b) { return (a > 1) < (b > 1); });
      for (const std::uint32_t format : f->offered) {
        if (const auto layout = shmPixelLayout(format)) {
          f->format = format;
          f->stride = f->width * static_cast<std::uint32_t>(layout->bytes);
          f->announced = true;
          return;
        }
      }
      f->failed = true;
      f->announced = true;
      f->format = ~0u;  // nothing this program can read
    },
    [](void* data, ext_image_copy_capture_session_v1*) {
      static_cast<Frame*>(data)->failed = true;
    },
};

const ext_image_copy_capture_frame_v1_listener kExtFrameListener = {
    [](void* data, ext_image_copy_capture_frame_v1*, std::uint32_t transform) {
      static_cast<Frame*>(data)->transform = static_cast<int>(transform & 7);
    },
    [](void*, ext_image_copy_capture_frame_v1*, std::int32_t, std::int32_t, std::int32_t,
       std::int32_t) {},
    [](void*, ext_image_copy_capture_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, ext_image_copy_capture_frame_v1*) { static_cast<Frame*>(data)->ready = true; },
    [](void* data, ext_image_copy_capture_frame_v1*, std::uint32_t) {
      static_cast<Frame*>(data)->failed = true;
    },
};

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
       std::uint32_t height, std::uint32_t stride) {
      auto* f = static_cast<Frame*>(data);
      f->format = format;
      f->width = width;
      f->height = height;
      f->stride = stride;
      f->announced = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
      static_cast<Frame*>(data)->flags = flags;
    },
    [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
      static_cast<Frame*>(data)->ready = true;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; },
};

const wl_output_listener kOutputListener = {
    [](void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*,
       std::int32_t transform) { static_cast<Output*>(data)->transform = transform & 7; },
    [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
    [](void*, wl_output*) {},
    [](void*, wl_output*, std::int32_t) {},
#ifdef WL_OUTPUT_NAME_SINCE_VERSION
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
#endif
};

const zxdg_output_v1_listener kXdgOutputListener = {
    [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
      auto* o = static_cast<Output*>(data);
      o->x = x;
      o->y = y;
      o->placed = true;
    },
    [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
      auto* o = static_cast<Output*>(data);
      o->width = width;
      o->height = height;
      o->sized = width > 0 && height > 0;
    },
    [](void*, zxdg_output_v1*) {},
    [](void*, zxdg_output_v1*, const char*) {},
    [](void*, zxdg_output_v1*, const char*) {},
};

// The compositor's globals this service uses, on one connection.
class Globals {
 public:
  explicit Globals(WaylandDisplayPtr display) : display_(std::move(display)) {
    registry_ = wl_display_get_registry(display_.get());
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) {
          static_cast<Globals*>(data)->announce(registry, name, interface, version);
        },
        [](void* data, wl_registry*, std::uint32_t name) {
          static_cast<Globals*>(data)->remove(name);
        },
    };
    wl_registry_add_listener(registry_, &listener, this);
  }
  Globals(const Globals&) = delete;
  Globals& operator=(const Globals&) = delete;
  ~Globals() {
    windowShm_.reset();
    outputs_.clear();
    if (xdgOutputs_) zxdg_output_manager_v1_destroy(xdgOutputs_);
    if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
    if (extCapture_) ext_image_copy_capture_manager_v1_destroy(extCapture_);
    if (extOutputSources_) ext_output_image_capture_source_manager_v1_destroy(extOutputSources_);
    if (extWindowSources_)
      ext_foreign_toplevel_image_capture_source_manager_v1_destroy(extWindowSources_);
    if (shm_) wl_shm_destroy(shm_);
    if (registry_) wl_registry_destroy(registry_);
  }

  wl_display* display() const { return display_.get(); }
  wl_shm* shm() const { return shm_; }
  zwlr_screencopy_manager_v1* screencopy() const { return screencopy_; }
  // ext-image-copy-capture with output sources; window sources where offered.
  bool hasExtCapture() const { return extCapture_ && extOutputSources_; }
  ext_image_copy_capture_manager_v1* extCapture() const { return extCapture_; }
  ext_output_image_capture_source_manager_v1* extOutputSources() const { return extOutputSources_; }
  ext_foreign_toplevel_image_capture_source_manager_v1* extWindowSources() const {
    return extWindowSources_;
  }
  // The window list's global (bound only for a window capture), 0 where not offered.
  std::uint32_t windowListName() const { return windowListName_; }
  wl_registry* registry() const { return registry_; }
  // The buffer of the last window's own pixels (on this connection, so it goes with it).
  std::unique_ptr<ShmBuffer>& windowShm() { return windowShm_; }
  const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
  // Outputs came or went since load(): the connection is not reused.
  bool changed() const { return changed_; }
  bool broken() const { return wl_display_get_error(display_.get()) != 0; }

  // Learns the globals and the outputs' logical positions. False when the compositor
  // does not answer in time.
  bool load(WaylandDeadline deadline) {
    if (!roundtripUntil(display(), deadline)) return false;
    loaded_ = true;
    if ((!screencopy_ && !hasExtCapture()) || outputs_.empty()) return true;
    if (xdgOutputs_) {
      for (auto& o : outputs_) {
        o->xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, o->output);
        zxdg_output_v1_add_listener(o->xdg, &kXdgOutputListener, o.get());
      }
      if (!roundtripUntil(display(), deadline)) return false;
    }
    return true;
  }

 private:
  void announce(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version) {
    const std::string_view iface(interface);
    if (iface == wl_shm_interface.name && !shm_) {
      shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (iface == zwlr_screencopy_manager_v1_interface.name && !screencopy_) {
      screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
    } else if (iface == ext_image_copy_capture_manager_v1_interface.name && !extCapture_) {
      extCapture_ = static_cast<ext_image_copy_capture_manager_v1*>(
          wl_registry_bind(registry, name, &ext_image_copy_capture_manager_v1_interface, 1));
    } else if (iface == ext_output_image_capture_source_manager_v1_interface.name &&
               !extOutputSources_) {
      extOutputSources_ = static_cast<ext_output_image_capture_source_manager_v1*>(wl_registry_bind(
          registry, name, &ext_output_image_capture_source_manager_v1_interface, 1));
    } else if (iface == ext_foreign_toplevel_image_capture_source_manager_v1_interface.name &&
               !extWindowSources_) {
      extWindowSources_ =
          static_cast<ext_foreign_toplevel_image_capture_source_manager_v1*>(wl_registry_bind(
              registry, name, &ext_foreign_toplevel_image_capture_source_manager_v1_interface, 1));
    } else if (iface == ext_foreign_toplevel_list_v1_interface.name && !windowListName_) {
      windowListName_ = name;
    } else if (iface == zxdg_output_manager_v1_interface.name && !xdgOutputs_) {
      xdgOutputs_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
          registry, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
    } else if (iface == wl_output_interface.name) {
      auto o = std::make_unique<Output>();
      o->name = name;
      o->output =
          static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
      wl_output_add_listener(o->output, &kOutputListener, o.get());
      outputs_.push_back(std::move(o));
      changed_ = changed_ || loaded_;
    }
  }
  void remove(std::uint32_t name) {
    for (auto& o : outputs_)
      if (o->name == name) changed_ = true;
  }

  WaylandDisplayPtr display_;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  zwlr_screencopy_manager_v1* screencopy_ = nullptr;
  ext_image_copy_capture_manager_v1* extCapture_ = nullptr;
  ext_output_image_capture_source_manager_v1* extOutputSources_ = nullptr;
  ext_foreign_toplevel_image_capture_source_manager_v1* extWindowSources_ = nullptr;
  std::uint32_t windowListName_ = 0;
  zxdg_output_manager_v1* xdgOutputs_ = nullptr;
  std::unique_ptr<ShmBuffer> windowShm_;
  std::vector<std::unique_ptr<Output>> outputs_;
  bool loaded_ = false;
  bool changed_ = false;
};

// Sends the copy into the output's buffer, made anew when the last one does not fit the
// format and size the compositor asks for.
void requestCopy(Frame& f, wl_shm* shm) {
  if (!shmPixelLayout(f.format)) throw std::runtime_error(kFormatText);
  if (f.width < 1 || f.height < 1 || f.width > static_cast<std::uint32_t>(Bitmap24::kMaxSide) ||
      f.height > static_cast<std::uint32_t>(Bitmap24::kMaxSide) ||
      f.stride < f.width * static_cast<std::uint32_t>(shmPixelLayout(f.format)->bytes))
    throw std::runtime_error(kRefusedText);
  std::unique_ptr<ShmBuffer>& kept = *f.keep;
  if (!kept || kept->format() != f.format || kept->width() != f.width ||
      kept->height() != f.height || kept->stride() != f.stride) {
    kept.reset();
    kept = ShmBuffer::create(shm, "zol-screencopy", f.format, f.width, f.height, f.stride);
    if (!kept) throw std::runtime_error(kMemoryText);
  }
  if (f.frame) {
    zwlr_screencopy_frame_v1_copy(f.frame, kept->buffer());
  } else {
    f.extFrame = ext_image_copy_capture_session_v1_create_frame(f.session);
    ext_image_copy_capture_frame_v1_add_listener(f.extFrame, &kExtFrameListener, &f);
    ext_image_copy_capture_frame_v1_attach_buffer(f.extFrame, kept->buffer());
    ext_image_copy_capture_frame_v1_damage_buffer(f.extFrame, 0, 0, INT32_MAX, INT32_MAX);
    ext_image_copy_capture_frame_v1_capture(f.extFrame);
  }
}

// An ext-image-copy-capture session of `source` (given up here: the session keeps what it
// needs), its constraints to come.
std::unique_ptr<Frame> extFrameOf(Globals& globals, ext_image_capture_source_v1* source) {
  auto f = std::make_unique<Frame>();
  f->session = ext_image_copy_capture_manager_v1_create_session(globals.extCapture(), source, 0);
  ext_image_capture_source_v1_destroy(source);
  ext_image_copy_capture_session_v1_add_listener(f->session, &kSessionListener, f.get());
  return f;
}

// Copies the part of the frame inside `region` (capture coordinates) into `into`, whose pixel
// (0,0) is region's top-left corner.
void copyFrame(const Frame& f, const Rect& region, Bitmap24& into) {
  const CompositorFrame pixels{f.shm().pixels(), f.stride, *shmPixelLayout(f.format),
                               (f.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0,
                               f.transform};
  copyCompositorFrame(pixels, f.place, region, into);
}

// A picture of the desktop made from every output's frame, each output's pixels 1:1 at
// its place (output_placement.h). The copies are asked for at construction; the picture's
// memory is made while the compositor copies (on another core, faulting in fresh pages
// costs about as much as the copy).
class DesktopFrames {
 public:
  // `ext`: through ext-image-copy-capture, else wlr-screencopy. `window`, where given: a
  // window's own pixels are asked for too (its buffer kept in `windowKeep`).
  DesktopFrames(Globals& globals, bool ext, WaylandDeadline deadline,
                ext_image_capture_source_v1* window = nullptr,
                std::unique_ptr<ShmBuffer>* windowKeep = nullptr)
      : globals_(&globals), deadline_(deadline) {
    if (!(ext ? globals_->hasExtCapture() : globals_->screencopy() != nullptr) ||
        !globals_->shm()) {
      if (window) ext_image_capture_source_v1_destroy(window);
      throw std::runtime_error(kRefusedText);
    }
    if (globals_->outputs().empty()) {
      if (window) ext_image_capture_source_v1_destroy(window);
      throw std::runtime_error(kNoOutputText);
    }

    int nextLeft = 0;  // outputs without a known place go side by side
    for (const auto& o : globals_->outputs()) {
      std::unique_ptr<Frame> f;
      if (ext) {
        f = extFrameOf(globals, ext_output_image_capture_source_manager_v1_create_source(
                                    globals.extOutputSources(), o->output));
      } else {
        f = std::make_unique<Frame>();
        f->frame = zwlr_screencopy_manager_v1_capture_output(globals_->screencopy(), 0, o->output);
        zwlr_screencopy_frame_v1_add_listener(f->frame, &kFrameListener, f.get());
      }
      f->output = o.get();
      f->keep = &o->shm;
      f->transform = o->transform;
      frames_.push_back(std::move(f));
    }
    if (window) {
      window_ = extFrameOf(globals, window);
      window_->keep = windowKeep;
    }
    wl_display* d = globals_->display();
    const auto allAnnounced = [&] {
      return std::all_of(frames_.begin(), frames_.end(),
                         [](const auto& f) { return f->announced || f->failed; }) &&
             (!window_ || window_->announced || window_->failed);
    };
    if (!dispatchUntil(d, allAnnounced, deadline)) throw std::runtime_error(kSilentText);
    // A window that cannot be copied (closed meanwhile, a format not read here) leaves
    // what the outputs show of it.
    if (window_ && window_->failed) window_.reset();
    if (window_) requestCopy(*window_, globals_->shm());
    for (auto& f : frames_) {
      if (f->failed) throw std::runtime_error(f->format == ~0u ? kFormatText : kRefusedText);
      requestCopy(*f, globals_->shm());
      const Output& o = *f->output;
      LaidOutput laid{Rect{o.x, o.y, o.x + o.width, o.y + o.height}, f->shownWidth(),
                      f->shownHeight()};
      if (!o.placed || !o.sized)  // a compositor without xdg-output: side by side, one unit a pixel
        laid.logical = Rect{nextLeft, 0, nextLeft + laid.width, laid.height};
      nextLeft = std::max(nextLeft, laid.logical.right);
      layout_.push_back(laid);
    }
    if (!flushWayland(d)) throw std::runtime_error(kSilentText);
    places_ = placeOutputs(layout_);
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      frames_[i]->place = places_[i];
      bounds_ = i == 0 ? places_[i]
                       : Rect{std::min(bounds_.left, places_[i].left),
                              std::min(bounds_.top, places_[i].top),
                              std::max(bounds_.right, places_[i].right),
                              std::max(bounds_.bottom, places_[i].bottom)};
    }
  }

  // The outputs in the desktop's layout and where each lies in the capture (same order).
  const std::vector<LaidOutput>& layout() const { return layout_; }
  const std::vector<Rect>& places() const { return places_; }
  // The rectangle holding every output, in capture coordinates (0,0 at its top-left).
  const Rect& bounds() const { return bounds_; }

  // The picture of `region` (capture coordinates) once the compositor has copied: the
  // outputs' pixels (only output `only`'s, when given), white elsewhere.
  Bitmap24 picture(const Rect& region, std::optional<std::size_t> only = std::nullopt) {
    if (region.width() > Bitmap24::kMaxSide || region.height() > Bitmap24::kMaxSide)
      throw std::runtime_error(kRefusedText);
    Bitmap24 picture(region.width(), region.height());
    const auto allDone = [&] {
      return std::all_of(frames_.begin(), frames_.end(), [](const auto& f) { return f->done(); }) &&
             (!window_ || window_->done());
    };
    if (!dispatchUntil(globals_->display(), allDone, deadline_))
      throw std::runtime_error(kSilentText);
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const Frame& f = *frames_[i];
      // The frame must hold the pixels it was placed for: turned as announced.
      if (f.failed || (f.transform & 1) != (f.output->transform & 1))
        throw std::runtime_error(kRefusedText);
      if (!only || *only == i) copyFrame(f, region, picture);
    }
    if (window_ && window_->failed) window_.reset();
    return picture;
  }

  // The window's own pixels once picture() has returned, or null.
  Frame* window() const { return window_.get(); }

 private:
  Globals* globals_;
  WaylandDeadline deadline_;
  std::vector<std::unique_ptr<Frame>> frames_;
  std::unique_ptr<Frame> window_;
  std::vector<LaidOutput> layout_;
  std::vector<Rect> places_;
  Rect bounds_;
};

// The compositor's list of windows, bound for one window capture (bound for longer, it
// would queue every window's changes on the idle connection).
class WindowList {
 public:
  explicit WindowList(Globals& globals) {
    list_ = static_cast<ext_foreign_toplevel_list_v1*>(wl_registry_bind(
        globals.registry(), globals.windowListName(), &ext_foreign_toplevel_list_v1_interface, 1));
    static const ext_foreign_toplevel_list_v1_listener listener = {
        [](void* data, ext_foreign_toplevel_list_v1*, ext_foreign_toplevel_handle_v1* handle) {
          static_cast<WindowList*>(data)->add(handle);
        },
        [](void*, ext_foreign_toplevel_list_v1*) {},
    };
    ext_foreign_toplevel_list_v1_add_listener(list_, &listener, this);
  }
  WindowList(const WindowList&) = delete;
  WindowList& operator=(const WindowList&) = delete;
  ~WindowList() {
    for (const auto& w : windows_) ext_foreign_toplevel_handle_v1_destroy(w->handle);
    ext_foreign_toplevel_list_v1_stop(list_);
    ext_foreign_toplevel_list_v1_destroy(list_);
  }

  // After a round trip: the window of that identifier, or null.
  ext_foreign_toplevel_handle_v1* find(const std::string& identifier) const {
    for (const auto& w : windows_)
      if (w->identifier == identifier) return w->handle;
    return nullptr;
  }

 private:
  struct Window {
    ext_foreign_toplevel_handle_v1* handle;
    std::string identifier;
  };
  void add(ext_foreign_toplevel_handle_v1* handle) {
    windows_.push_back(std::make_unique<Window>(Window{handle, {}}));
    static const ext_foreign_toplevel_handle_v1_listener listener = {
        [](void*, ext_foreign_toplevel_handle_v1*) {},
        [](void*, ext_foreign_toplevel_handle_v1*) {},
        [](void*, ext_foreign_toplevel_handle_v1*, const char*) {},
        [](void*, ext_foreign_toplevel_handle_v1*, const char*) {},
        [](void* data, ext_foreign_toplevel_handle_v1*, const char* identifier) {
          static_cast<Window*>(data)->identifier = identifier;
        },
    };
    ext_foreign_toplevel_handle_v1_add_listener(handle, &listener, windows_.back().get());
  }

  ext_foreign_toplevel_list_v1* list_ = nullptr;
  std::vector<std::unique_ptr<Window>> windows_;
};

// Lays the window's own pixels (`own`: also where another window covers it) over what its
// output shows, where they fit its surface or its whole frame exactly; elsewhere the
// output's pixels stay.
void layOwnPixels(Frame& own, const SwayWindow& window, const WindowPlace& place,
                  const DesktopFrames& frames, Bitmap24& picture) {
  std::vector<Rect> fits;
  const std::optional<WindowPlace> content =
      placeWindow(window.content, frames.layout(), frames.places());
  if (content && content->output == place.output) fits.push_back(content->rect);
  fits.push_back(place.rect);
  if (const std::optional<Rect> r = ownBufferPlace(own.shownWidth(), own.shownHeight(), fits)) {
    own.place = *r;
    copyFrame(own, place.rect, picture);
  }
}

class WlrScreenService final : public ScreenService {
 public:
  // `ext`: ext-image-copy-capture, else wlr-screencopy.
  WlrScreenService(std::unique_ptr<Globals> globals, bool ext)
      : globals_(std::move(globals)), ext_(ext) {
    idle_.setSingleShot(true);
    idle_.setInterval(kKeepMs);
    // The buffers' memory goes back after a pause; the connection (a few kB) stays, so the
    // next capture starts without connecting and asking for the outputs again.
    QObject::connect(&idle_, &QTimer::timeout, &idle_, [this] {
      if (!globals_) return;
      for (const auto& output : globals_->outputs()) output->shm.reset();
      globals_->windowShm().reset();
      wl_display_flush(globals_->display());
    });
    idle_.start();
  }

  std::optional<ScreenGrab> captureDesktop() override {
    return withFrames([](DesktopFrames& frames) {
      const Rect all = frames.bounds();
      ScreenGrab g{frames.picture(all), Rect{0, 0, all.width(), all.height()}};
      // Each output where the layout puts it, its scale (its pixels over its logical width)
      // and its place in the picture.
      for (std::size_t i = 0; i < frames.layout().size(); ++i) {
        const LaidOutput& laid = frames.layout()[i];
        const Rect& place = frames.places()[i];
        const int logicalWidth = laid.logical.width() > 0 ? laid.logical.width() : laid.width;
        g.outputs.push_back(ScreenOutput{
            laid.logical, logicalWidth > 0 ? static_cast<double>(laid.width) / logicalWidth : 1.0,
            Rect{place.left - all.left, place.top - all.top, place.right - all.left,
                 place.bottom - all.top}});
      }
      return g;
    });
  }

  std::optional<ScreenGrab> captureActiveWindow() override {
    const std::optional<std::string> tree = askSway(kSwayGetTree);
    if (!tree) return std::nullopt;
    const std::optional<SwayNode> root = parseSwayTree(*tree);
    if (!root) return std::nullopt;
    const std::optional<SwayWindow> window = focusedSwayWindow(*root);
    // No window has the focus (an empty workspace): the whole desktop, as on X11.
    if (!window) return captureDesktop();
    if (window->frame.width() > Bitmap24::kMaxSide || window->frame.height() > Bitmap24::kMaxSide)
      return std::nullopt;
    return withFrames(
        [&](DesktopFrames& frames) {
          // sway's rectangles are logical: the window's own pixels are those of the output it
          // is on, at that output's scale.
          const std::optional<WindowPlace> w =
              placeWindow(window->frame, frames.layout(), frames.places());
          if (!w) {  // on no output: white, as the parts of a window beyond the screen
            const Rect none{0, 0, window->frame.width(), window->frame.height()};
            return ScreenGrab{frames.picture(none, frames.places().size()), Rect{}};
          }
          const Rect& r = w->rect;
          ScreenGrab g{frames.picture(r, w->output),
                       Rect{w->shown.left - r.left, w->shown.top - r.top, w->shown.right - r.left,
                            w->shown.bottom - r.top}};
          if (Frame* own = frames.window()) layOwnPixels(*own, *window, *w, frames, g.picture);
          return g;
        },
        window->identifier);
  }

 private:
  // Asks every output for its picture (and the window of `windowIdentifier` for its own,
  // where the compositor offers that) and hands the frames to `use`. A failure drops the
  // connection: the next capture starts afresh.
  template <class Use>
  ScreenGrab withFrames(Use use, const std::string& windowIdentifier = {}) {
    const WaylandDeadline deadline = std::chrono::steady_clock::now() + kAnswerTime;
    idle_.stop();
    try {
      Globals& globals = connection(deadline);
      std::optional<WindowList> windows;
      ext_image_capture_source_v1* own = nullptr;
      if (ext_ && !windowIdentifier.empty() && globals.extWindowSources() &&
          globals.windowListName()) {
        windows.emplace(globals);
        if (!roundtripUntil(globals.display(), deadline)) throw std::runtime_error(kSilentText);
        if (ext_foreign_toplevel_handle_v1* handle = windows->find(windowIdentifier))
          own = ext_foreign_toplevel_image_capture_source_manager_v1_create_source(
              globals.extWindowSources(), handle);
      }
      DesktopFrames frames(globals, ext_, deadline, own, &globals.windowShm());
      ScreenGrab g = use(frames);
      idle_.start();
      return g;
    } catch (...) {
      globals_.reset();
      throw;
    }
  }

  // The kept connection when it still works and the outputs are the same, else a new one.
  Globals& connection(WaylandDeadline deadline) {
    if (globals_ && (globals_->broken() || !roundtripUntil(globals_->display(), deadline) ||
                     globals_->changed()))
      globals_.reset();
    if (!globals_) {
      WaylandDisplayPtr display = connectWayland();
      if (!display) throw std::runtime_error(kNoCompositorText);
      auto g = std::make_unique<Globals>(std::move(display));
      if (!g->load(deadline)) throw std::runtime_error(kSilentText);
      globals_ = std::move(g);
    }
    return *globals_;
  }

  std::unique_ptr<Globals> globals_;
  const bool ext_;
  QTimer idle_;  // gives the buffers' memory back
};

}  // namespace

std::unique_ptr<ScreenService> createWlrScreenService() {
  WaylandDisplayPtr display = connectWayland();
  if (!display) return nullptr;
  auto globals = std::make_unique<Globals>(std::move(display));
  if (!globals->load(std::chrono::steady_clock::now() + kAnswerTime)) return nullptr;
  // The protocol wlroots keeps where it is offered, the older one where only it is.
  const bool ext = globals->hasExtCapture();
  if (!ext && !globals->screencopy()) return nullptr;
  return std::make_unique<WlrScreenService>(std::move(globals), ext);
}

}  // namespace zol
