#include "capture/region_overlay_window.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <memory>
#include <utility>
#include <stdexcept>
#include <string>

#include "base/step_log.h"
#include "capture/region.h"

namespace zol {
namespace {

constexpr int kLoupeSide = 15;  // output pixels shown in the loupe, each way
constexpr int kLoupeZoom = 8;
constexpr int kGrabTries = 50;  // the keyboard grab is tried again until the window is viewable
constexpr int kGrabRetryMs = 20;

constexpr int kPointerArm = 10;  // the drawn pointer's arms, logical units

const char* const kOutputGoneText =
    "画面の構成が変わったため、範囲の指定を取りやめました。もう一度お試しください。";

class OverlayWindow;

// What every window of one overlay shares: the frozen picture, the selector, the outcome.
struct Overlay {
  QImage picture;  // a view of the grab's bytes, no copy
  std::vector<ScreenOutput> outputs;
  std::vector<Rect> frames;
  RegionSelector selector{Point{}};
  std::vector<std::unique_ptr<OverlayWindow>> windows;
  QEventLoop loop;
  std::optional<Rect> result;
  std::string failure;
  std::size_t drawn = 0;  // windows drawn at least once

  void changed();
  // Once every window has been drawn, the benchmarks' mark.
  void drawnOnce() {
    if (++drawn == windows.size()) markStep("overlay-drawn");
  }
  void finish() {
    if (selector.state() == RegionSelector::State::Done) {
      const Rect s = selector.selection();
      result = isClick(s) ? clickSelection(selector.pointer(), frames, outputs) : s;
    }
    loop.quit();
  }
  void after() {
    if (selector.finished())
      finish();
    else
      changed();
  }
};

Point pointOf(const QPointF& global) {
  return Point{static_cast<int>(std::floor(global.x())), static_cast<int>(std::floor(global.y()))};
}

// X11: the windows are placed by their geometry, outside the window manager, and the pointer
// is ours to move. Elsewhere (Wayland) a window is placed full-screen on an output by the
// compositor, global positions are not told, and the pointer cannot be moved by a program.
bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The screen that shows `logical`: the one whose geometry is the same, else the one that
// overlaps it most.
QScreen* screenFor(const Rect& logical) {
  const QRect want(logical.left, logical.top, logical.width(), logical.height());
  QScreen* best = nullptr;
  long long bestArea = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry() == want) return screen;
    const QRect common = screen->geometry().intersected(want);
    const long long area = static_cast<long long>(common.width()) * common.height();
    if (common.isValid() && area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  return best;
}

class OverlayWindow final : public QWidget {
 public:
  OverlayWindow(Overlay& overlay, std::size_t output)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             (onX11() ? Qt::X11BypassWindowManagerHint : Qt::WindowFlags())),
        overlay_(overlay),
        output_(overlay.outputs[output]),
        x11_(onX11()) {
    setObjectName(QStringLiteral("RegionOverlay"));
    setWindowTitle(QStringLiteral("Zol ScreenShot region"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Where the pointer cannot be moved, the overlay draws its own at the selector's pointer,
    // which the mouse and the arrow keys move alike.
    setCursor(x11_ ? Qt::CrossCursor : Qt::BlankCursor);
    const Rect& l = output_.logical;
    setGeometry(l.left, l.top, l.width(), l.height());
  }

  // Shows the window on its output: on X11 at its geometry, elsewhere full-screen on the
  // screen of the output (asked for before the window is shown, so that the compositor puts
  // it there and the first picture is drawn at the output's scale).
  void showOnOutput() {
    winId();
    if (x11_) {
      windowHandle()->setScreen(QGuiApplication::screenAt(geometry().center()));
      show();
      return;
    }
    if (QScreen* screen = screenFor(output_.logical)) windowHandle()->setScreen(screen);
    showFullScreen();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const Rect& l = output_.logical;
    const Rect& src = output_.picture;
    // The output's pixels 1:1: the target's device pixels are the source's.
    p.drawImage(QRectF(0, 0, l.width(), l.height()), overlay_.picture,
                QRectF(src.left, src.top, src.width(), src.height()));
    const Rect sel = overlay_.selector.selection();
    const QRect local(sel.left - l.left, sel.top - l.top, sel.width(), sel.height());
    QRegion dark(rect());
    if (!isClick(sel)) dark -= QRegion(local);
    p.setClipRegion(dark);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
    p.setClipping(false);
    if (!isClick(sel)) {
      p.setPen(QPen(QColor(80, 160, 255), 0));
      p.drawRect(QRectF(local).adjusted(0, 0, -1.0 / output_.scale, -1.0 / output_.scale));
      const Rect bounds = partsBounds(regionParts(sel, overlay_.outputs));
      drawLabel(p, QString::fromLatin1("%1 × %2").arg(bounds.width()).arg(bounds.height()),
                local.topLeft());
    }
    drawLoupe(p);
    if (!x11_) drawPointer(p);
    if (!drawn_) {
      drawn_ = true;
      overlay_.drawnOnce();
    }
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    overlay_.selector.pointerMoved(at(*e));
    overlay_.after();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) overlay_.selector.pressed(at(*e));
    overlay_.after();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) overlay_.selector.released(at(*e));
    overlay_.after();
  }
  void enterEvent(QEnterEvent* e) override {
    // Where the pointer's place is not known before it enters a window (Wayland), it is
    // taken from its entry.
    if (!x11_ && overlay_.selector.state() == RegionSelector::State::Idle) {
      overlay_.selector.pointerMoved(local(e->position()));
      overlay_.after();
    }
  }
  void keyPressEvent(QKeyEvent* e) override {
    using K = RegionSelector::Key;
    K key = K::Other;
    switch (e->key()) {
      case Qt::Key_Escape:
        key = K::Escape;
        break;
      case Qt::Key_Left:
        key = K::Left;
        break;
      case Qt::Key_Right:
        key = K::Right;
        break;
      case Qt::Key_Up:
        key = K::Up;
        break;
      case Qt::Key_Down:
        key = K::Down;
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        key = K::Enter;
        break;
      case Qt::Key_Space:
        key = K::Space;
        break;
      default:
        break;
    }
    if (!overlay_.selector.key(key, e->modifiers() & Qt::ShiftModifier)) return;
    const Point at = overlay_.selector.pointer();
    if (x11_ && !overlay_.selector.finished()) QCursor::setPos(at.x, at.y);
    overlay_.after();
  }
  void closeEvent(QCloseEvent* e) override {
    // Closed from outside (not by the overlay): as Esc.
    e->ignore();
    overlay_.selector.key(RegionSelector::Key::Escape, false);
    overlay_.after();
  }

 private:
  // The pointer's place in logical coordinates: X11's global position; elsewhere the
  // window-local one from the output's logical origin (the window fills the output; during a
  // drag the position runs past the window's edges, onto the other outputs).
  Point at(const QMouseEvent& e) const {
    return x11_ ? pointOf(e.globalPosition()) : local(e.position());
  }
  Point local(const QPointF& position) const {
    return pointOf(position + QPointF(output_.logical.left, output_.logical.top));
  }

  void drawPointer(QPainter& p) {
    const Point at = overlay_.selector.pointer();
    const Rect& l = output_.logical;
    if (at.x < l.left || at.x >= l.right || at.y < l.top || at.y >= l.bottom) return;
    // A cross on the pointer's pixel (the middle of its first output pixel), light on dark,
    // its middle left open.
    const double px = 1.0 / output_.scale;
    const QPointF c(at.x - l.left + px / 2, at.y - l.top + px / 2);
    for (const auto& [pen, width] :
         {std::pair{QColor(0, 0, 0), 3 * px}, std::pair{QColor(255, 255, 255), px}}) {
      p.setPen(QPen(pen, width));
      p.drawLine(QPointF(c.x() - kPointerArm, c.y()), QPointF(c.x() - 2, c.y()));
      p.drawLine(QPointF(c.x() + 2, c.y()), QPointF(c.x() + kPointerArm, c.y()));
      p.drawLine(QPointF(c.x(), c.y() - kPointerArm), QPointF(c.x(), c.y() - 2));
      p.drawLine(QPointF(c.x(), c.y() + 2), QPointF(c.x(), c.y() + kPointerArm));
    }
  }

  void drawLabel(QPainter& p, const QString& text, QPoint at) {
    const QFontMetrics fm(font());
    const QRect box(at.x(), std::max(0, at.y() - fm.height() - 6), fm.horizontalAdvance(text) + 10,
                    fm.height() + 4);
    p.fillRect(box, QColor(0, 0, 0, 180));
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
  }

  void drawLoupe(QPainter& p) {
    const Point at = overlay_.selector.pointer();
    const Rect& l = output_.logical;
    if (at.x < l.left || at.x >= l.right || at.y < l.top || at.y >= l.bottom) return;
    // The output pixel under the pointer, and the ones around it.
    const std::vector<Rect> part = regionParts(Rect{at.x, at.y, at.x + 1, at.y + 1}, {output_});
    if (part.empty()) return;
    const int half = kLoupeSide / 2;
    const QRect src(part[0].left - half, part[0].top - half, kLoupeSide, kLoupeSide);
    const double side = kLoupeSide * kLoupeZoom / output_.scale;
    QPointF place(at.x - l.left + 20, at.y - l.top + 20);
    if (place.x() + side > width()) place.rx() -= side + 40;
    if (place.y() + side > height()) place.ry() -= side + 40;
    const QRectF target(place, QSizeF(side, side));
    p.fillRect(target, Qt::white);
    p.drawImage(target, overlay_.picture, src);
    p.setPen(QPen(QColor(80, 160, 255), 0));
    const double cell = side / kLoupeSide;
    p.drawRect(QRectF(place.x() + half * cell, place.y() + half * cell, cell, cell));
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(target);
  }

  Overlay& overlay_;
  ScreenOutput output_;
  bool x11_;
  bool drawn_ = false;
};

void Overlay::changed() {
  for (const auto& w : windows) w->update();
}

}  // namespace

RegionOverlay::RegionOverlay(std::function<std::vector<Rect>()> windowFrames)
    : windowFrames_(std::move(windowFrames)) {}

std::optional<Rect> RegionOverlay::pick(const ScreenGrab& grab) {
  if (grab.outputs.empty() || grab.picture.empty())
    throw std::runtime_error(kRegionUnavailableText);
  Overlay overlay;
  overlay.picture = QImage(grab.picture.data(), grab.picture.width(), grab.picture.height(),
                           static_cast<qsizetype>(grab.picture.stride()), QImage::Format_BGR888);
  overlay.outputs = grab.outputs;
  if (windowFrames_) overlay.frames = windowFrames_();
  const QPoint cursor = QCursor::pos();
  Point start{cursor.x(), cursor.y()};
  // Where the pointer's place is not told (Wayland, until it enters a window of ours), the
  // pointer starts in the middle of the first output.
  if (!onX11() && !clickSelection(start, {}, overlay.outputs)) {
    const Rect& l = overlay.outputs.front().logical;
    start = Point{l.left + l.width() / 2, l.top + l.height() / 2};
  }
  overlay.selector = RegionSelector(start);

  for (std::size_t i = 0; i < overlay.outputs.size(); ++i) {
    auto w = std::make_unique<OverlayWindow>(overlay, i);
    w->showOnOutput();
    overlay.windows.push_back(std::move(w));
  }
  // The keyboard and the mouse stay with the overlay while it is up; on X11 a grab fails until
  // the window is viewable, so it is tried again for a while. A Wayland compositor grants no
  // grabs: there the overlay asks for the focus (a full-screen window has the output to itself).
  OverlayWindow* first = overlay.windows.front().get();
  int tries = 0;
  QTimer grabber;
  grabber.setInterval(kGrabRetryMs);
  QObject::connect(&grabber, &QTimer::timeout, [&] {
    QWindow* handle = first->windowHandle();
    const bool keyboard = handle && handle->setKeyboardGrabEnabled(true);
    const bool mouse = handle && handle->setMouseGrabEnabled(true);
    if ((keyboard && mouse) || ++tries >= kGrabTries) grabber.stop();
  });
  if (onX11()) grabber.start();
  first->activateWindow();
  if (!onX11()) first->windowHandle()->requestActivate();
  first->setFocus();

  const QMetaObject::Connection gone =
      QObject::connect(qApp, &QGuiApplication::screenRemoved, [&](QScreen*) {
        overlay.failure = kOutputGoneText;
        overlay.result.reset();
        overlay.loop.quit();
      });
  overlay.loop.exec();
  QObject::disconnect(gone);
  grabber.stop();
  if (QWindow* handle = first->windowHandle()) {
    handle->setKeyboardGrabEnabled(false);
    handle->setMouseGrabEnabled(false);
  }
  for (const auto& w : overlay.windows) w->hide();
  overlay.windows.clear();
  if (!overlay.failure.empty()) throw std::runtime_error(overlay.failure);
  return overlay.result;
}

}  // namespace zol
