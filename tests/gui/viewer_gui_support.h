/*
 * Sends made-up mouse events straight to a widget, makes pictures in memory, and redirects the
 * cache folder for the length of a scope. The mouse helpers all end in a direct sendEvent, so the
 * widget has handled an event when the call returns, and a test builds a gesture by calling press,
 * moveTo and release in that order.
 */
#pragma once
// Helpers for the viewer's window tests: synthetic mouse input and a folder of pictures.

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/unit/viewer_fixtures.h"

namespace zol::fx {

// pos is in the widget's own coordinates; the global position is worked out from it.
inline void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                  Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
// Qt counts the pressed button among those held during a press, but no longer at its release,
// hence held | b here and plain held in release.
inline void press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton,
                  Qt::MouseButtons held = {}) {
  mouse(w, QEvent::MouseButtonPress, p, b, held | b);
}
// A move has no button of its own; the held ones tell the widget that this is a drag.
inline void moveTo(QWidget* w, QPoint p, Qt::MouseButtons held = Qt::LeftButton) {
  mouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}
inline void release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton,
                    Qt::MouseButtons held = {}) {
  mouse(w, QEvent::MouseButtonRelease, p, b, held);
}

// Throws when Qt can't write the format, for instance without its plugin, so no test goes on with
// empty bytes.
inline std::string qtImageBytes(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) throw std::runtime_error("cannot write test picture");
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A picture whose every pixel differs from its neighbours: r = x, g = y, b = x ^ y (mod 256).
inline QImage patternImage(int w, int h) {
  // For example, the pixel at x 5, y 3 is 5, 3, 6.
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
  return image;
}

inline QImage solidImage(int w, int h, QColor c) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(c);
  return image;
}

// XDG_CACHE_HOME set for one test.
class CacheHome {
 public:
  explicit CacheHome(const std::string& value) {
    if (const char* v = std::getenv("XDG_CACHE_HOME")) old_ = v;
    ::setenv("XDG_CACHE_HOME", value.c_str(), 1);
  }
  ~CacheHome() {
    if (old_)
      ::setenv("XDG_CACHE_HOME", old_->c_str(), 1);
    else
      ::unsetenv("XDG_CACHE_HOME");
  }
  CacheHome(const CacheHome&) = delete;
  CacheHome& operator=(const CacheHome&) = delete;

 private:
  // Empty when the variable was not set before, which the destructor answers by unsetting it; a
  // variable set to an empty string is put back as such.
  std::optional<std::string> old_;
};

}  // namespace zol::fx
