#pragma once
// Fakes of the platform services and the preview for the capture job's tests. Every call is
// written into one shared log, so tests can check the order of steps across services.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/bitmap24.h"
#include "capture/capture_name.h"
#include "capture/preview.h"
#include "capture/region_picker.h"
#include "platform/clipboard/clipboard.h"
#include "platform/screen/screen_x11.h"

namespace zol::testing_fakes {

using Log = std::vector<std::string>;

// A 1-to-1 X11 screen whose pixel at (x, y) is (x % 256, y % 256, 7) as r, g, b: the
// region queries are fake, the grab built on them is the real one.
class FakeScreen : public X11Screen {
 public:
  explicit FakeScreen(Log& log) : log_(log) {}
  std::optional<Rect> desktop = Rect{0, 0, 64, 48};
  std::optional<Rect> active;
  bool copyWorks = true;
  bool failAfterTaken = false;  // says the pixels are read, then fails
  std::vector<Rect> copied;

  std::optional<Rect> desktopRect() override { return desktop; }
  std::optional<Rect> activeWindowFrame() override { return active; }
  bool copy(const Rect& region, Bitmap24& into, const std::function<void()>& taken) override {
    log_.push_back("copy");
    copied.push_back(region);
    if (!copyWorks) return false;
    if (failAfterTaken) {
      if (taken) taken();
      return false;
    }
    into.whiteOutside(0, 0, 0, 0);  // white, then the pixels on the screen
    for (int y = 0; y < into.height(); ++y)
      for (int x = 0; x < into.width(); ++x) {
        const int sx = region.left + x, sy = region.top + y;
        if (!desktop || sx < desktop->left || sy < desktop->top || sx >= desktop->right ||
            sy >= desktop->bottom)
          continue;  // outside the screen: white
        into.setPixel(x, y, static_cast<std::uint8_t>(sx % 256),
                      static_cast<std::uint8_t>(sy % 256), 7);
      }
    return true;
  }

 private:
  Log& log_;
};

class FakeClipboard : public Clipboard {
 public:
  explicit FakeClipboard(Log& log) : log_(log) {}
  std::shared_ptr<Bitmap24> held;
  bool busy = false;
  void setImage(std::shared_ptr<Bitmap24> picture) override {
    log_.push_back("clipboard");
    if (busy) throw std::runtime_error("clipboard busy");
    held = picture;
  }
  void compact() override { log_.push_back("clipboard compact"); }

 private:
  Log& log_;
};

class FakePreview : public Preview {
 public:
  explicit FakePreview(Log& log) : log_(log) {}
  std::optional<Bitmap24> picture;
  std::string pathLine = "(unset)";
  bool visible = false;
  std::function<void()> duringBringToFront;  // e.g. a hotkey arriving from the pumped loop

  void setPicture(const Bitmap24& capture) override {
    log_.push_back("picture");
    picture = capture;
  }
  void setPathLine(const std::string& text) override {
    log_.push_back("path " + text);
    pathLine = text;
  }
  void show() override {
    log_.push_back("show");
    visible = true;
  }
  void bringToFront() override {
    log_.push_back("front");
    if (duringBringToFront) duringBringToFront();
  }
  void hide() override {
    log_.push_back("hide");
    visible = false;
  }

 private:
  Log& log_;
};

// The region's overlay: answers each pick with `answer`, or throws `refusal` when set.
class FakeRegionPicker : public RegionPicker {
 public:
  explicit FakeRegionPicker(Log& log) : log_(log) {}
  std::optional<Rect> answer;
  std::string refusal;
  std::function<void()> during;     // e.g. a hotkey arriving while the overlay is up
  std::vector<Rect> shownPictures;  // each picture's size, as 0,0 w x h
  std::vector<std::size_t> shownOutputs;

  std::optional<Rect> pick(const ScreenGrab& grab) override {
    log_.push_back("pick");
    shownPictures.push_back(Rect{0, 0, grab.picture.width(), grab.picture.height()});
    shownOutputs.push_back(grab.outputs.size());
    if (during) during();
    if (!refusal.empty()) throw std::runtime_error(refusal);
    return answer;
  }

 private:
  Log& log_;
};

class FixedClock : public Clock {
 public:
  std::tm at{};
  FixedClock() {
    at.tm_year = 2021 - 1900;
    at.tm_mon = 3;
    at.tm_mday = 9;
    at.tm_hour = 14;
    at.tm_min = 25;
    at.tm_sec = 30;
  }
  std::tm now() const override { return at; }
};

}  // namespace zol::testing_fakes
