// The X root window as the capture source.
//
// Pixels come through plain GetImage requests or, when asked for and offered by the server,
// through a small MIT-SHM segment kept for the next copy. Both read Z-format images of the root, whose
// layout (pixel size, byte order, colour masks) is taken from the connection setup. The active
// window is _NET_ACTIVE_WINDOW followed up to its window-manager frame (the ancestor that is a
// child of the root).
//
// The screen has a connection of its own, also when Qt runs on X11: on Qt's connection every
// reply is read by Qt's event thread and handed over to the waiting one, which halves the
// speed of a desktop's worth of GetImage replies.

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "base/step_log.h"
#include "platform/screen/screen_math.h"
#include "platform/screen/screen_x11.h"
#include "platform/x11/xcb_support.h"

namespace zol {
namespace {

using x11::owned;

// RandR, spoken through xcb's generic requests (the RandR library of xcb is not needed for
// its two requests): QueryVersion (minor opcode 0) and GetMonitors (42, RandR 1.5).
xcb_extension_t randrExtension = {"RANDR", 0};
constexpr std::uint8_t kRandrQueryVersion = 0;
constexpr std::uint8_t kRandrGetMonitors = 42;

// Size of one GetImage band (rows of the root image) and how many are asked for ahead.
constexpr std::size_t kBandBytes = 256 * 1024;
constexpr std::size_t kBandsInFlight = 3;

// The shared-memory segment: slots of this size, one band of rows each, as many bands in
// flight as there are slots. Kept attached while the screen lives, so its pages stay
// present from one capture to the next (a fresh segment costs more than GetImage: the
// server and this process each fault its pages in). Larger bands were slower here (a band
// larger than the cache), smaller ones too (each band's reply is a wake-up of this thread).
// Twelve slots (6 MB, three quarters of a 1080p screen) let the server read a 1080p screen
// while only the first bands are converted: the capture's preview is shown once the server
// has read the last band, and the window manager maps it while the rest are converted.
// With four slots (2 MB) the server could read only as fast as the bands were converted.
constexpr std::size_t kShmSlotBytes = 512 * 1024;
constexpr std::size_t kShmSlots = 12;
// How long the notice of the fence window's change is waited for (it takes well under a
// millisecond).
constexpr int kFenceWaitMs = 1000;

class RootWindowScreen final : public X11Screen {
 public:
  // `ownConnection`: disconnect at destruction (a connection not shared with Qt). `before`:
  // the application's connection, whose requests are carried out before each copy (a window
  // the program has just hidden is gone from the copy), or nullptr.
  RootWindowScreen(xcb_connection_t* conn, bool ownConnection, PixelTransfer transfer,
                   xcb_connection_t* before)
      : conn_(conn), own_(ownConnection), before_(before) {
    screen_ = x11::defaultScreen(conn_);
    if (before_ && screen_) {
      // Checked: the window exists before the application's connection names it.
      const xcb_window_t fence = xcb_generate_id(conn_);
      const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
      if (!owned(xcb_request_check(
              conn_, xcb_create_window_checked(conn_, 0, fence, screen_->root, 0, 0, 1, 1, 0,
                                               XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                               XCB_CW_EVENT_MASK, &events))))
        fence_ = fence;
    }
    activeAtom_ = x11::internAtom(conn_, "_NET_ACTIVE_WINDOW");
    gtkExtentsAtom_ = x11::internAtom(conn_, "_GTK_FRAME_EXTENTS");
    stackingAtom_ = x11::internAtom(conn_, "_NET_CLIENT_LIST_STACKING");
    auto shm = owned(xcb_shm_query_version_reply(conn_, xcb_shm_query_version(conn_), nullptr));
    shmAvailable_ = shm != nullptr && transfer == PixelTransfer::SharedMemory;
  }

  ~RootWindowScreen() override {
    if (fence_) xcb_destroy_window(conn_, fence_);
    detachSegment();
    if (own_) xcb_disconnect(conn_);
  }

  std::optional<Rect> desktopRect() override {
    if (!screen_) return std::nullopt;
    return rootRect(xcb_get_geometry(conn_, screen_->root));
  }

  std::optional<Rect> activeWindowFrame() override {
    if (!screen_) return std::nullopt;
    const xcb_window_t client = x11::activeWindow(conn_, screen_->root, activeAtom_);
    if (client == XCB_WINDOW_NONE || client == screen_->root) return std::nullopt;

    return frameOf(client);
  }

  std::vector<Rect> monitors() override {
    std::vector<Rect> out;
    if (!screen_) return out;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &randrExtension);
    if (!ext || !ext->present) return out;
    if (!randrAsked_) {
      randrAsked_ = true;
      struct {
        std::uint32_t major, minor;
      } version{1, 5};
      const auto reply =
          owned(static_cast<std::uint8_t*>(request(kRandrQueryVersion, &version, sizeof version)));
      // Reply: type, pad, sequence, length, major (at 8), minor (at 12).
      std::uint32_t major = 0, minor = 0;
      if (reply) {
        std::memcpy(&major, reply.get() + 8, 4);
        std::memcpy(&minor, reply.get() + 12, 4);
      }
      randrMonitors_ = major > 1 || (major == 1 && minor >= 5);
    }
    if (!randrMonitors_) return out;
    struct {
      std::uint32_t window;
      std::uint8_t getActive, pad[3];
    } ask{screen_->root, 1, {0, 0, 0}};
    const auto reply =
        owned(static_cast<std::uint8_t*>(request(kRandrGetMonitors, &ask, sizeof ask)));
    if (!reply) return out;
    // Reply: 32 bytes (length at 4, the number of monitors at 12), then each monitor: name,
    // primary, automatic, number of outputs (16 bits), x, y (signed), width, height (16
    // bits), millimetres (2 x 32 bits), then its outputs (32 bits each).
    std::uint32_t length = 0, count = 0;
    std::memcpy(&length, reply.get() + 4, 4);
    std::memcpy(&count, reply.get() + 12, 4);
    const std::size_t size = 32 + 4 * static_cast<std::size_t>(length);
    std::size_t at = 32;
    for (std::uint32_t i = 0; i < count && at + 24 <= size; ++i) {
      std::uint16_t outputs = 0, width = 0, height = 0;
      std::int16_t x = 0, y = 0;
      std::memcpy(&outputs, reply.get() + at + 6, 2);
      std::memcpy(&x, reply.get() + at + 8, 2);
      std::memcpy(&y, reply.get() + at + 10, 2);
      std::memcpy(&width, reply.get() + at + 12, 2);
      std::memcpy(&height, reply.get() + at + 14, 2);
      out.push_back(Rect{x, y, x + width, y + height});
      at += 24 + 4 * static_cast<std::size_t>(outputs);
    }
    return out;
  }

  std::vector<Rect> windowFrames() override {
    std::vector<Rect> out;
    if (!screen_ || stackingAtom_ == XCB_ATOM_NONE) return out;
    auto prop = owned(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, screen_->root, stackingAtom_, XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (!prop || prop->format != 32) return out;
    const auto* clients = static_cast<const xcb_window_t*>(xcb_get_property_value(prop.get()));
    const int n = xcb_get_property_value_length(prop.get()) / 4;
    for (int i = 0; i < n; ++i)
      if (const auto frame = frameOf(clients[i])) out.push_back(*frame);
    return out;
  }

  // The visible frame of a client window: its window-manager frame (the ancestor that is a
  // child of the root) less the client's shadow; nullopt when it is gone or not shown.
  std::optional<Rect> frameOf(xcb_window_t client) {
    if (client == XCB_WINDOW_NONE || client == screen_->root) return std::nullopt;
    // Every request below fails with BadWindow for a window that is gone (window
    // managers leave a destroyed window named here): that is "no frame".
    xcb_window_t frame = client;
    for (int depth = 0; depth < 64; ++depth) {
      auto tree = owned(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, frame), nullptr));
      if (!tree) return std::nullopt;
      if (tree->parent == screen_->root) break;
      if (tree->parent == XCB_WINDOW_NONE) return std::nullopt;
      frame = tree->parent;
    }
    auto attrs = owned(
        xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, frame), nullptr));
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    const auto frameRect = rootRectOf(frame);
    const auto clientRect = rootRectOf(client);
    if (!frameRect || !clientRect) return std::nullopt;

    FrameExtents shadow;
    if (gtkExtentsAtom_ != XCB_ATOM_NONE) {
      auto ext = owned(xcb_get_property_reply(
          conn_, xcb_get_property(conn_, 0, client, gtkExtentsAtom_, XCB_ATOM_CARDINAL, 0, 4),
          nullptr));
      if (ext && ext->format == 32 && xcb_get_property_value_length(ext.get()) == 16) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(ext.get()));
        shadow = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                  static_cast<int>(v[3])};
      }
    }
    const Rect visible = visibleFrame(*frameRect, *clientRect, shadow);
    if (visible.width() <= 0 || visible.height() <= 0) return std::nullopt;
    return visible;
  }

  bool copy(const Rect& region, Bitmap24& into, const std::function<void()>& taken) override {
    if (into.width() != region.width() || into.height() != region.height()) return false;
    if (!screen_) return false;
    // Asked for at once, answered while the application's requests are carried out.
    const xcb_get_geometry_cookie_t geometry = xcb_get_geometry(conn_, screen_->root);
    xcb_flush(conn_);
    settleApplicationRequests();
    const auto desktop = rootRect(geometry);
    if (!desktop) return false;
    const auto part = intersect(region, *desktop);
    if (!part) {
      into.whiteOutside(0, 0, 0, 0);  // nothing of the region is on the screen: all white
      return true;
    }
    const int dstX = part->left - region.left;
    const int dstY = part->top - region.top;
    // Every pixel inside comes from the screen (or the copy fails).
    into.whiteOutside(dstX, dstY, dstX + part->width(), dstY + part->height());
    if (shmAvailable_) {
      bool read = false;
      if (copyShm(*part, into, dstX, dstY, taken, read)) return true;
      shmAvailable_ = false;  // e.g. a remote display: plain requests from now on
      detachSegment();
      // A window shown since would be in a copy read now.
      if (read) return false;
    }
    return copyGetImage(*part, into, dstX, dstY);
  }

 private:
  // One RandR request with its fixed part `body`; the reply (freed by the caller), or nullptr.
  void* request(std::uint8_t minor, void* body, std::size_t size) {
    iovec parts[3];
    xcb_protocol_request_t req{1, &randrExtension, minor, 0};
    // xcb_send_request needs two vectors ahead of the request's for its own use; the header
    // (opcodes and length) is the first 4 bytes of the body's vector, which it fills in.
    std::vector<std::uint8_t> withHeader(4 + size);
    std::memcpy(withHeader.data() + 4, body, size);
    parts[2].iov_base = withHeader.data();
    parts[2].iov_len = withHeader.size();
    const unsigned int seq = xcb_send_request(conn_, XCB_REQUEST_CHECKED, parts + 2, &req);
    if (!seq) return nullptr;
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(conn_, seq, &error);
    std::free(error);
    if (error) {
      std::free(reply);
      return nullptr;
    }
    return reply;
  }

  // Every request the application has sent is carried out before the copy. A property
  // change on the fence window, sent on the application's connection, is carried out after
  // them, and its notice arrives on this connection: the round trip is this thread's alone
  // (a reply on Qt's connection is read by Qt's event thread and handed over, which took
  // longer than the trip itself).
  // The notice is waited for a bounded time: any client may destroy the fence window, and
  // then no notice comes. Without it the round trip on the application's connection serves,
  // from then on.
  void settleApplicationRequests() {
    if (!before_) return;
    if (fence_ && !xcb_connection_has_error(before_) && !xcb_connection_has_error(conn_)) {
      xcb_change_property(before_, XCB_PROP_MODE_REPLACE, fence_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                          8, 0, nullptr);
      xcb_flush(before_);
      if (fenceNotice()) return;
      fence_ = XCB_WINDOW_NONE;
    }
    std::free(xcb_get_input_focus_reply(before_, xcb_get_input_focus(before_), nullptr));
  }

  // Whether the fence's property notice arrived on this connection within kFenceWaitMs.
  bool fenceNotice() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kFenceWaitMs);
    for (;;) {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
        const bool notice = (ev->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                            reinterpret_cast<xcb_property_notify_event_t*>(ev)->window == fence_;
        std::free(ev);
        if (notice) return true;
      }
      if (xcb_connection_has_error(conn_)) return false;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd readable{xcb_get_file_descriptor(conn_), POLLIN, 0};
      ::poll(&readable, 1, static_cast<int>(left.count()));
    }
  }

  std::optional<Rect> rootRect(xcb_get_geometry_cookie_t geometry) {
    auto geo = owned(xcb_get_geometry_reply(conn_, geometry, nullptr));
    if (!geo) return std::nullopt;
    return Rect{0, 0, geo->width, geo->height};
  }

  // The window's outer rectangle (border included) in root coordinates.
  std::optional<Rect> rootRectOf(xcb_window_t w) {
    auto geo = owned(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr));
    if (!geo) return std::nullopt;
    auto pos = owned(xcb_translate_coordinates_reply(
        conn_, xcb_translate_coordinates(conn_, w, screen_->root, 0, 0), nullptr));
    if (!pos) return std::nullopt;
    const int bw = geo->border_width;
    const int left = pos->dst_x - bw, top = pos->dst_y - bw;
    return Rect{left, top, left + geo->width + 2 * bw, top + geo->height + 2 * bw};
  }

  std::optional<ZPixmapLayout> layoutFor(std::uint8_t depth, int width) {
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    const xcb_visualtype_t* visual = rootVisual();
    if (!visual) return std::nullopt;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
      if (it.data->depth != depth) continue;
      ZPixmapLayout l;
      l.bitsPerPixel = it.data->bits_per_pixel;
      l.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
      l.redMask = visual->red_mask;
      l.greenMask = visual->green_mask;
      l.blueMask = visual->blue_mask;
      const std::size_t pad = it.data->scanline_pad ? it.data->scanline_pad : 32;
      const std::size_t bits = static_cast<std::size_t>(width) * l.bitsPerPixel;
      l.stride = (bits + pad - 1) / pad * pad / 8;
      return l;
    }
    return std::nullopt;
  }

  const xcb_visualtype_t* rootVisual() {
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == screen_->root_visual) return v.data;
    return nullptr;
  }

  // One GetImage per band of rows, a few requests in flight: each reply is small enough for
  // the C library to serve from (and return to) its heap, so no picture-sized reply block is
  // made, faulted in and unmapped per copy, and each band is converted while it is fresh.
  bool copyGetImage(const Rect& part, Bitmap24& into, int dstX, int dstY) {
    const auto layout = layoutFor(screen_->root_depth, part.width());
    if (!layout || layout->stride == 0) return false;
    const RowBands bands = rowBands(part.height(), layout->stride, kBandBytes);
    std::deque<xcb_get_image_cookie_t> inFlight;
    int asked = 0;
    auto ask = [&] {
      const RowBands::Band b = bands.band(asked);
      inFlight.push_back(xcb_get_image(
          conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, static_cast<std::int16_t>(part.left),
          static_cast<std::int16_t>(part.top + b.top), static_cast<std::uint16_t>(part.width()),
          static_cast<std::uint16_t>(b.rows), ~0u));
      ++asked;
    };
    bool ok = true;
    for (int band = 0; band < bands.count(); ++band) {
      while (asked < bands.count() && inFlight.size() < kBandsInFlight) ask();
      const xcb_get_image_cookie_t cookie = inFlight.front();
      inFlight.pop_front();
      auto img = owned(xcb_get_image_reply(conn_, cookie, nullptr));
      const RowBands::Band b = bands.band(band);
      const auto bandLayout = img ? layoutFor(img->depth, part.width()) : std::nullopt;
      ok = bandLayout &&
           static_cast<std::size_t>(xcb_get_image_data_length(img.get())) >=
               bandLayout->stride * static_cast<std::size_t>(b.rows) &&
           copyZPixmap(xcb_get_image_data(img.get()), *bandLayout, part.width(), b.rows, into, dstX,
                       dstY + b.top);
      if (!ok) {
        // Nothing more is asked; the replies already asked for are read and dropped.
        while (!inFlight.empty()) {
          std::free(xcb_get_image_reply(conn_, inFlight.front(), nullptr));
          inFlight.pop_front();
        }
        break;
      }
    }
    return ok;
  }

  // Bands of rows through the segment's slots, one ShmGetImage per band and a slot for each
  // band in flight: the pixels never pass through the socket, and each band is converted
  // while it is still in the cache. A slot is asked for again only once its band is in
  // `into` (the server fills slots in the order they were asked for).
  // `taken` is told once the server has read every band; `read` is set then.
  bool copyShm(const Rect& part, Bitmap24& into, int dstX, int dstY,
               const std::function<void()>& taken, bool& read) {
    const auto layout = layoutFor(screen_->root_depth, part.width());
    if (!layout || layout->stride == 0 || layout->stride > kShmSlotBytes) return false;
    if (!shmAddr_ && !attachSegment(kShmSlotBytes * kShmSlots)) return false;
    const RowBands bands = rowBands(part.height(), layout->stride, kShmSlotBytes);
    const auto rowsOf = [&](int band) { return bands.band(band).rows; };
    const auto slotOf = [&](int band) {
      return static_cast<const std::uint8_t*>(shmAddr_) +
             kShmSlotBytes * static_cast<std::size_t>(band % kShmSlots);
    };
    std::deque<xcb_shm_get_image_cookie_t> inFlight;
    int asked = 0;
    auto ask = [&] {
      inFlight.push_back(xcb_shm_get_image(
          conn_, screen_->root, static_cast<std::int16_t>(part.left),
          static_cast<std::int16_t>(part.top + bands.band(asked).top),
          static_cast<std::uint16_t>(part.width()), static_cast<std::uint16_t>(rowsOf(asked)), ~0u,
          XCB_IMAGE_FORMAT_Z_PIXMAP, seg_,
          static_cast<std::uint32_t>(kShmSlotBytes * static_cast<std::size_t>(asked % kShmSlots))));
      ++asked;
    };
    using Reply = x11::XcbPtr<xcb_shm_get_image_reply_t>;
    const auto filled = [&](const Reply& reply, int band) {
      return reply && reply->size >= layout->stride * static_cast<std::size_t>(rowsOf(band));
    };
    // Once every band is asked for and the first is converted (the layout is one the
    // conversion takes), the replies still to come are read ahead of their turn: with the
    // last one in, the server has read every band (it answers in order). Nothing can fail
    // from then on, so the screen says its pixels are taken; the bands still to convert are
    // the program's alone.
    std::deque<Reply> ready;
    bool ok = true;
    for (int band = 0; band < bands.count() && ok; ++band) {
      while (asked < bands.count() && asked < band + static_cast<int>(kShmSlots)) ask();
      xcb_flush(conn_);  // the server fills the next slots while this band is converted
      if (asked == bands.count() && band > 0 && !read) {
        for (int b = band; !inFlight.empty(); ++b, inFlight.pop_front()) {
          ready.push_back(owned(xcb_shm_get_image_reply(conn_, inFlight.front(), nullptr)));
          ok = ok && filled(ready.back(), b);
        }
        if (!ok) break;
        markStep("screen-read");
        read = true;
        if (taken) taken();
      }
      Reply reply = owned<xcb_shm_get_image_reply_t>(nullptr);
      if (!ready.empty()) {
        reply = std::move(ready.front());
        ready.pop_front();
      } else {
        reply = owned(xcb_shm_get_image_reply(conn_, inFlight.front(), nullptr));
        inFlight.pop_front();
      }
      ok = filled(reply, band) && copyZPixmap(slotOf(band), *layout, part.width(), rowsOf(band),
                                              into, dstX, dstY + bands.band(band).top);
    }
    // After a failure nothing more is asked; the replies already asked for are read and dropped.
    for (; !inFlight.empty(); inFlight.pop_front())
      std::free(xcb_shm_get_image_reply(conn_, inFlight.front(), nullptr));
    return ok;
  }

  bool attachSegment(std::size_t size) {
    detachSegment();
    const int shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmId < 0) return false;
    void* addr = shmat(shmId, nullptr, 0);
    shmctl(shmId, IPC_RMID, nullptr);
    if (addr == reinterpret_cast<void*>(-1)) return false;
    const xcb_shm_seg_t seg = xcb_generate_id(conn_);
    if (owned(xcb_request_check(conn_, xcb_shm_attach_checked(conn_, seg, shmId, 0)))) {
      shmdt(addr);
      return false;
    }
    shmAddr_ = addr;
    shmSize_ = size;
    seg_ = seg;
    return true;
  }

  void detachSegment() {
    if (!shmAddr_) return;
    xcb_shm_detach(conn_, seg_);
    xcb_flush(conn_);
    shmdt(shmAddr_);
    shmAddr_ = nullptr;
    shmSize_ = 0;
  }

  void* shmAddr_ = nullptr;
  std::size_t shmSize_ = 0;
  xcb_shm_seg_t seg_ = 0;

  xcb_connection_t* conn_;
  bool own_;
  xcb_connection_t* before_;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t fence_ = XCB_WINDOW_NONE;  // on this connection, changed from the application's
  xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
  xcb_atom_t gtkExtentsAtom_ = XCB_ATOM_NONE;
  xcb_atom_t stackingAtom_ = XCB_ATOM_NONE;
  bool randrAsked_ = false;
  bool randrMonitors_ = false;
  bool shmAvailable_ = false;
};

class NoScreen final : public X11Screen {
 public:
  std::optional<Rect> desktopRect() override { return std::nullopt; }
  std::optional<Rect> activeWindowFrame() override { return std::nullopt; }
  bool copy(const Rect&, Bitmap24&, const std::function<void()>&) override { return false; }
};

// Whether two connections reach the same screen of the same server (Qt may have been given
// another display than $DISPLAY).
bool sameScreen(xcb_connection_t* a, xcb_connection_t* b) {
  const xcb_screen_t* sa = x11::defaultScreen(a);
  const xcb_screen_t* sb = x11::defaultScreen(b);
  const xcb_setup_t* setupA = xcb_get_setup(a);
  const xcb_setup_t* setupB = xcb_get_setup(b);
  return sa && sb && sa->root == sb->root && sa->width_in_pixels == sb->width_in_pixels &&
         sa->height_in_pixels == sb->height_in_pixels &&
         setupA->release_number == setupB->release_number;
}

}  // namespace

std::unique_ptr<X11Screen> createX11Screen(PixelTransfer transfer) {
  xcb_connection_t* qt = x11::qtConnection();
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  if (conn && (xcb_connection_has_error(conn) || (qt && !sameScreen(qt, conn)))) {
    xcb_disconnect(conn);
    conn = nullptr;
  }
  if (conn) return std::make_unique<RootWindowScreen>(conn, true, transfer, qt);
  if (qt) return std::make_unique<RootWindowScreen>(qt, false, transfer, nullptr);
  return std::make_unique<NoScreen>();
}

}  // namespace zol
