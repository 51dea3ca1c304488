// platform_probe: the platform layer on a real X server, for end-to-end tests.
//
// Reads one command per line on stdin and answers with one line on stdout (events such
// as hotkey presses arrive as lines of their own at any time):
//   grab ID MODS VK           -> "grab ID ok" | "grab ID refused"   (Windows codes, decimal or 0x)
//   ungrab ID                 -> "ungrab ID"
//   rawgrab KEYCODE MODMASK   -> "rawgrab ok" | "rawgrab refused"   (one X grab, no variants)
//   desktop                   -> "desktop L T R B" | "desktop none"
//   active                    -> "active L T R B" | "active none"
//   capture L T R B FILE      -> "captured W H" | "capture failed"  (PPM P6 file)
//   capture-desktop FILE      -> as capture, the whole desktop
//   capture-active FILE       -> as capture, the active window (the desktop when none)
//   capture-then-cover FILE   -> as capture-desktop, taken as a capture job takes it; once the
//                                screen says its pixels are read, a red window is mapped over the
//                                whole screen on Qt's connection, as the job shows its preview
//   uncover                   -> "uncovered"   (that window gone again)
//   flash L T R B RRGGBB FILE -> "flashed W H" | "flash not shown" | "capture failed"
//                                (a window of that colour mapped over the region on Qt's
//                                connection, then unmapped and the region copied at once)
//   transfer shm|plain        -> "transfer shm|plain"   (how later captures read pixels)
//   destroy-hidden            -> "destroyed N"   (every unmapped 1x1 input-only child at 0,0 of the
//                                root that another connection made, as any client can)
//   time-capture N            -> "time-capture shm-first MS shm MS plain-first MS plain MS"
//                                (first copy, then the median of N more)
//   clip W H FILE             -> "clip ok" | "clip error MESSAGE"   (a pattern; its PPM in FILE)
//   window X Y W H TITLE      -> "window shown"    (a top-level window painted with a pattern)
//   frameless X Y W H TITLE   -> "window shown"    (the same without window-manager decoration)
//   tray-add | tray-modify    -> "tray-add Success|Timeout|OtherError"
//   tray-rect                 -> "tray-rect L T R B" | "tray-rect none"
//   tray-remove               -> "tray-remove"
//   quit                      -> exits 0
// Events: "hotkey ID", "tray-press X Y", "tray-recreated", "session-ending".
// Options: --lock (take the instance lock first: prints "lock held" or "lock busy" and
// exits 3 when busy), --session (watch the session end; on it: release everything,
// print "session-ending", exit 0).

#include <QApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/hotkeys/hotkeys.h"
#include "platform/system/instance_lock.h"
#include "platform/screen/screen_x11.h"
#include "platform/desktop/session_end.h"
#include "platform/tray/tray.h"

namespace {

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string rectText(const zol::Rect& r) {
  std::ostringstream s;
  s << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom;
  return s.str();
}

bool writePpm(const zol::Bitmap24& bmp, const std::string& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << bmp.width() << ' ' << bmp.height() << "\n255\n";
  std::vector<char> row(static_cast<std::size_t>(bmp.width()) * 3);
  for (int y = 0; y < bmp.height(); ++y) {
    const std::uint8_t* p = bmp.row(y);
    for (int x = 0; x < bmp.width(); ++x) {
      row[3 * x] = static_cast<char>(p[3 * x + 2]);
      row[3 * x + 1] = static_cast<char>(p[3 * x + 1]);
      row[3 * x + 2] = static_cast<char>(p[3 * x]);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

// The pattern the test windows and the clipboard test use: every pixel different
// enough that a shifted or mirrored copy cannot pass.
void patternPixel(int x, int y, int& r, int& g, int& b) {
  r = (x * 7) & 0xFF;
  g = (y * 5) & 0xFF;
  b = ((x + y) * 3) & 0xFF;
}

class PatternWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QImage img(width(), height(), QImage::Format_RGB32);
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x) {
        int r, g, b;
        patternPixel(x, y, r, g, b);
        img.setPixel(x, y, qRgb(r, g, b));
      }
    QPainter(this).drawImage(0, 0, img);
  }
};

unsigned parseNumber(const std::string& s) {
  return static_cast<unsigned>(std::stoul(s, nullptr, 0));
}

class Probe {
 public:
  Probe(bool watchSession)
      : hotkeys_(zol::createSystemHotkeys()),
        screen_(zol::createX11Screen()),
        clipboard_(zol::createSystemClipboard()),
        tray_(zol::createSystemTray(ZOL_ASSETS_DIR "/zol48.png")) {
    hotkeys_->onHotKey = [](int id) { say("hotkey " + std::to_string(id)); };
    tray_->onPress = [](zol::Point p) {
      say("tray-press " + std::to_string(p.x) + " " + std::to_string(p.y));
    };
    tray_->onAreaRecreated = [] { say("tray-recreated"); };
    if (watchSession) {
      session_ = zol::createSessionEndWatch();
      session_->onSessionEnding = [this] {
        hotkeys_->unregisterHotKey(101);
        hotkeys_->unregisterHotKey(102);
        tray_->remove();
        say("session-ending");
        QCoreApplication::quit();
      };
    }
    stdin_ = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
    QObject::connect(stdin_.get(), &QSocketNotifier::activated, [this] { readInput(); });
  }

 private:
  void readInput() {
    char buf[4096];
    const ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) {
      QCoreApplication::quit();
      return;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = pending_.find('\n')) != std::string::npos) {
      const std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      try {
        run(line);
      } catch (const std::exception& e) {
        say(std::string("error ") + e.what());
      }
    }
  }

  void run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::vector<std::string> a;
    for (std::string w; in >> w;) a.push_back(w);
    if (cmd == "grab") {
      const int id = std::stoi(a.at(0));
      const bool ok = hotkeys_->registerHotKey(id, parseNumber(a.at(1)), parseNumber(a.at(2)));
      say("grab " + a[0] + (ok ? " ok" : " refused"));
    } else if (cmd == "ungrab") {
      hotkeys_->unregisterHotKey(std::stoi(a.at(0)));
      say("ungrab " + a[0]);
    } else if (cmd == "rawgrab") {
      say(std::string("rawgrab ") +
          (rawGrab(parseNumber(a.at(0)), parseNumber(a.at(1))) ? "ok" : "refused"));
    } else if (cmd == "desktop") {
      const auto r = screen_->desktopRect();
      say("desktop " + (r ? rectText(*r) : std::string("none")));
    } else if (cmd == "active") {
      const auto r = screen_->activeWindowFrame();
      say("active " + (r ? rectText(*r) : std::string("none")));
    } else if (cmd == "monitors" || cmd == "windows") {
      const std::vector<zol::Rect> rects =
          cmd == "monitors" ? screen_->monitors() : screen_->windowFrames();
      std::string text = cmd;
      for (const zol::Rect& r : rects) text += " " + rectText(r);
      say(text);
    } else if (cmd == "capture") {
      capture(
          zol::Rect{std::stoi(a.at(0)), std::stoi(a.at(1)), std::stoi(a.at(2)), std::stoi(a.at(3))},
          a.at(4));
    } else if (cmd == "capture-desktop" || cmd == "capture-active") {
      std::optional<zol::Rect> r;
      if (cmd == "capture-active") r = screen_->activeWindowFrame();
      if (!r) r = screen_->desktopRect();
      if (!r) return say("capture failed");
      capture(*r, a.at(0));
    } else if (cmd == "capture-then-cover") {
      captureThenCover(a.at(0));
    } else if (cmd == "flash") {
      flash(
          zol::Rect{std::stoi(a.at(0)), std::stoi(a.at(1)), std::stoi(a.at(2)), std::stoi(a.at(3))},
          static_cast<std::uint32_t>(std::stoul(a.at(4), nullptr, 16)), a.at(5));
    } else if (cmd == "uncover") {
      uncover();
      say("uncovered");
    } else if (cmd == "transfer") {
      screen_ = zol::createX11Screen(a.at(0) == "shm" ? zol::PixelTransfer::SharedMemory
                                                      : zol::PixelTransfer::GetImage);
      say("transfer " + a[0]);
    } else if (cmd == "destroy-hidden") {
      say("destroyed " + std::to_string(destroyHidden()));
    } else if (cmd == "time-capture") {
      timeCapture(std::stoi(a.at(0)));
    } else if (cmd == "clip") {
      zol::Bitmap24 bmp(std::stoi(a.at(0)), std::stoi(a.at(1)));
      for (int y = 0; y < bmp.height(); ++y)
        for (int x = 0; x < bmp.width(); ++x) {
          int r, g, b;
          patternPixel(x, y, r, g, b);
          bmp.setPixel(x, y, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                       static_cast<std::uint8_t>(b));
        }
      writePpm(bmp, a.at(2));
      try {
        clipboard_->setImage(std::make_shared<zol::Bitmap24>(bmp));
        say("clip ok");
      } catch (const std::exception& e) {
        say(std::string("clip error ") + e.what());
      }
    } else if (cmd == "window" || cmd == "frameless") {
      auto* w = new PatternWindow;
      if (cmd == "frameless") w->setWindowFlag(Qt::FramelessWindowHint);
      std::string title;
      for (std::size_t i = 4; i < a.size(); ++i) title += (i > 4 ? " " : "") + a[i];
      w->setWindowTitle(QString::fromStdString(title));
      w->setGeometry(std::stoi(a.at(0)), std::stoi(a.at(1)), std::stoi(a.at(2)),
                     std::stoi(a.at(3)));
      w->show();
      windows_.emplace_back(w);
      say("window shown");
    } else if (cmd == "tray-add" || cmd == "tray-modify") {
      const auto r =
          cmd == "tray-add" ? tray_->add("Zol ScreenShot") : tray_->modify("Zol ScreenShot");
      const char* names[] = {"Success", "Timeout", "OtherError"};
      say(cmd + " " + names[static_cast<int>(r)]);
    } else if (cmd == "tray-rect") {
      const auto r = tray_->iconRect();
      say("tray-rect " + (r ? rectText(*r) : std::string("none")));
    } else if (cmd == "tray-remove") {
      tray_->remove();
      say("tray-remove");
    } else if (cmd == "quit") {
      QCoreApplication::quit();
    } else if (!cmd.empty()) {
      say("error unknown command " + cmd);
    }
  }

  void capture(const zol::Rect& r, const std::string& file) {
    zol::Bitmap24 bmp(r.width(), r.height());
    // Not white: a reused block holds an earlier picture, and the copy sets every byte.
    std::memset(bmp.data(), 0x5A, bmp.sizeBytes());
    if (!screen_->copy(r, bmp, {}) || !writePpm(bmp, file)) return say("capture failed");
    say("captured " + std::to_string(bmp.width()) + " " + std::to_string(bmp.height()));
  }

  void captureThenCover(const std::string& file) {
    auto* native = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = native->connection();
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    uncover();
    const auto grab = screen_->grab(zol::CaptureTarget::Desktop, [&] {
      // Not managed: the server shows it, in its background colour, as soon as it is mapped.
      cover_ = xcb_generate_id(c);
      const std::uint32_t values[] = {0xFF0000u, 1u};
      xcb_create_window(c, XCB_COPY_FROM_PARENT, cover_, s->root, 0, 0, s->width_in_pixels,
                        s->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
      xcb_map_window(c, cover_);
      xcb_flush(c);
    });
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the window is up
    if (!grab || !writePpm(grab->picture, file)) return say("capture failed");
    say("captured " + std::to_string(grab->picture.width()) + " " +
        std::to_string(grab->picture.height()) + (cover_ ? " covered" : " uncovered"));
  }

  // A window of the probe's own is hidden and the screen copied at once, as a capture from
  // the tray menu follows the menu's hiding. The unmap is left in Qt's output buffer: only
  // the screen's wait for the application's requests sends it and sees it carried out
  // before the pixels are read. The window is unmanaged, so the server shows it as it maps it
  // and paints the root's background where it was as it unmaps it.
  void flash(const zol::Rect& r, std::uint32_t rgb, const std::string& file) {
    xcb_connection_t* c = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {rgb, 1u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, static_cast<std::int16_t>(r.left),
                      static_cast<std::int16_t>(r.top), static_cast<std::uint16_t>(r.width()),
                      static_cast<std::uint16_t>(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // mapped
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    zol::Bitmap24 centre(1, 1);
    const std::uint8_t* p = centre.row(0);
    const bool shown = screen_->copy(zol::Rect{cx, cy, cx + 1, cy + 1}, centre, {}) &&
                       (std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]) == rgb;
    if (shown) {
      xcb_unmap_window(c, w);  // not flushed
      zol::Bitmap24 bmp(r.width(), r.height());
      if (screen_->copy(r, bmp, {}) && writePpm(bmp, file))
        say("flashed " + std::to_string(bmp.width()) + " " + std::to_string(bmp.height()));
      else
        say("capture failed");
    } else {
      say("flash not shown");
    }
    xcb_destroy_window(c, w);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // carried out
  }

  void uncover() {
    if (!cover_) return;
    xcb_connection_t* c = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_destroy_window(c, cover_);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // carried out
    cover_ = 0;
  }

  void timeCapture(int rounds) {
    const auto desktop = screen_->desktopRect();
    if (!desktop) return say("capture failed");
    std::string line = "time-capture";
    for (auto transfer : {zol::PixelTransfer::SharedMemory, zol::PixelTransfer::GetImage}) {
      auto screen = zol::createX11Screen(transfer);
      zol::Bitmap24 bmp(desktop->width(), desktop->height());
      std::vector<double> ms;
      const auto f0 = std::chrono::steady_clock::now();
      screen->copy(*desktop, bmp, {});
      line += (transfer == zol::PixelTransfer::SharedMemory ? " shm-first " : " plain-first ") +
              std::to_string(
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0)
                      .count());
      for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        screen->copy(*desktop, bmp, {});
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
      }
      std::sort(ms.begin(), ms.end());
      line += transfer == zol::PixelTransfer::SharedMemory ? " shm " : " plain ";
      line += std::to_string(ms[ms.size() / 2]);
    }
    say(line);
  }

  int destroyHidden() {
    auto* native = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = native->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* s = xcb_setup_roots_iterator(setup).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, s->root), nullptr);
    if (!tree) return 0;
    int destroyed = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      const xcb_window_t w = children[i];
      if ((w & ~setup->resource_id_mask) == setup->resource_id_base) continue;  // Qt's own
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
      xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
      if (a && g && a->_class == XCB_WINDOW_CLASS_INPUT_ONLY &&
          a->map_state == XCB_MAP_STATE_UNMAPPED && g->width == 1 && g->height == 1 && g->x == 0 &&
          g->y == 0) {
        xcb_destroy_window(c, w);
        ++destroyed;
      }
      std::free(a);
      std::free(g);
    }
    std::free(tree);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // carried out
    return destroyed;
  }

  bool rawGrab(unsigned keycode, unsigned mods) {
    auto* native = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = native->connection();
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_generic_error_t* err =
        xcb_request_check(c, xcb_grab_key_checked(c, 1, s->root, static_cast<std::uint16_t>(mods),
                                                  static_cast<xcb_keycode_t>(keycode),
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(err);
    return err == nullptr;
  }

  std::unique_ptr<zol::Hotkeys> hotkeys_;
  std::unique_ptr<zol::X11Screen> screen_;
  xcb_window_t cover_ = 0;  // capture-then-cover's window, until uncover
  std::unique_ptr<zol::Clipboard> clipboard_;
  std::unique_ptr<zol::Tray> tray_;
  std::unique_ptr<zol::SessionEnd> session_;
  std::unique_ptr<QSocketNotifier> stdin_;
  std::vector<std::unique_ptr<QWidget>> windows_;
  std::string pending_;
};

}  // namespace

int main(int argc, char** argv) {
  bool lock = false, session = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--lock") lock = true;
    if (arg == "--session") session = true;
  }
  std::unique_ptr<zol::InstanceLock> guard;
  if (lock) {
    guard = zol::InstanceLock::acquireForThisProcess();
    if (!guard) {
      say("lock busy");
      return 3;
    }
    say(guard->held() ? "lock held" : "lock unguarded");
  }
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  Probe probe(session);
  say("ready");
  return QApplication::exec();
}
