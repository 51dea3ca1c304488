// KWin's screenshot interface (org.kde.KWin.ScreenShot2) as a picture service of a KDE
// Plasma Wayland session.
//
// Each picture is one method call carrying the write end of a pipe. KWin answers with the
// picture's layout (width, height, stride, QImage format) and writes the raw pixels into the
// pipe from a thread of its own, before or after its answer reaches us. The pixels are read
// from the event loop while the call is pending: a desktop picture is several megabytes, far
// more than a pipe holds, so KWin cannot finish writing until someone reads.
//
// KWin answers only programs whose executable is the Exec= of an installed desktop entry
// that lists org.kde.KWin.ScreenShot2 under X-KDE-DBUS-Restricted-Interfaces (the package's
// packaging/jp.zol.ScreenShot.desktop does).
//
// The workspace picture renders every screen at the largest screen's scale (screens of a
// smaller one are scaled up in it); its outputs are found from its size
// (toolkitDesktopOutputs).
//
// A click on the region overlay selects a window's frame: kwinWindowFrames asks a KWin script
// of its own for them (KWin's D-Bus interface tells a window's frame only by its id).
//
// A window's picture may hold more than its frame: KWin 5.27 adds the decoration's shadow
// and outline, whatever include-shadow asks. The capture keeps the frame alone, placed as
// platform/picture/kwin_window_frame.h tells, from the frame's size in KWin's window
// information (org.kde.KWin.getWindowInfo of the answer's windowId).

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QTemporaryFile>
#include <QSocketNotifier>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop/bus_wait_qt.h"
#include "platform/picture/raw_picture.h"
#include "platform/picture/kwin_window_frame.h"
#include "platform/screen/screen_backends.h"

namespace zol {
namespace {

// The format numbers of the core's table are QImage's.
static_assert(kKWinRGB32 == unsigned{QImage::Format_RGB32} &&
              kKWinARGB32 == unsigned{QImage::Format_ARGB32} &&
              kKWinARGB32Premultiplied == unsigned{QImage::Format_ARGB32_Premultiplied} &&
              kKWinRGBX8888 == unsigned{QImage::Format_RGBX8888} &&
              kKWinRGBA8888 == unsigned{QImage::Format_RGBA8888} &&
              kKWinRGBA8888Premultiplied == unsigned{QImage::Format_RGBA8888_Premultiplied});

const QString kService = QStringLiteral("org.kde.KWin");
const QString kObjectPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");
const QString kErrorNotAuthorized = QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized");
// No active window: 5.27 says InvalidWindow, later versions NoActiveWindow.
const QString kErrorNoActiveWindow =
    QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoActiveWindow");
const QString kErrorInvalidWindow = QStringLiteral("org.kde.KWin.ScreenShot2.Error.InvalidWindow");
// KWin could not render the picture: Plasma 6 offers the interface also when it composites
// without OpenGL (a machine with no GPU driver), and answers every request so. The next
// service (the desktop portal) is asked then.
const QString kErrorCancelled = QStringLiteral("org.kde.KWin.ScreenShot2.Error.Cancelled");
// KWin's own interface, for the frame of the window a picture shows.
const QString kKWinObjectPath = QStringLiteral("/KWin");
const QString kKWinInterface = QStringLiteral("org.kde.KWin");

// Versions of the interface: CaptureActiveWindow came with 2, CaptureWorkspace with 3.
constexpr unsigned kActiveWindowVersion = 2;
constexpr unsigned kWorkspaceVersion = 3;
// The question whether KWin offers the interface, asked once at start.
constexpr int kProbeTimeoutMs = 3000;
// The question for a window's frame, after its picture.
constexpr int kWindowInfoTimeoutMs = 3000;
// One picture. A desktop picture takes KWin a few hundred milliseconds (it renders the
// workspace once more); the first one after KWin's start compiles its shaders.
constexpr int kCaptureTimeoutMs = 10000;
// The most bytes taken from the pipe before KWin's answer says how many to expect: a
// 32-bit picture of about 11500 x 11500 pixels (a wall of 4K screens).
constexpr qsizetype kMaxBytesBeforeLayout = qsizetype{512} << 20;

// Texts for the user's error box.
const char* const kTimeoutText =
    "画面を取り込めません。\n"
    "KWin の画面取り込みサービス（org.kde.KWin.ScreenShot2）が 10 秒以内に画像を渡しませんでした。"
    "しばらく待ってから、もう一度お試しください。";
const char* const kNotAuthorizedText =
    "画面を取り込めません。\n"
    "KWin が Zol ScreenShot に画面の取り込みを許可しませんでした。"
    "KWin は、メニュー項目（/usr/share/applications/jp.zol.ScreenShot.desktop）の Exec= "
    "と同じ場所の"
    "プログラムにだけ取り込みを許可します。Zol ScreenShot をパッケージからインストールし、"
    "/usr/bin/zol-screenshot を（メニューから）起動してから、もう一度お試しください。";
const char* const kShortPictureText =
    "画面を取り込めません。\n"
    "KWin の画面取り込みサービスから画像を最後まで受け取れませんでした。もう一度お試しください。";
const char* const kBadLayoutText =
    "画面を取り込めません。\n"
    "KWin の画面取り込みサービスが、読み取れない形式の画像を渡しました。";
const char* const kPipeText =
    "画面を取り込めません。\n"
    "KWin から画像を受け取るためのパイプを作れませんでした。";

std::string failedText(const QDBusMessage& reply) {
  return "画面を取り込めません。\n"
         "KWin の画面取り込みサービスがエラーを返しました: " +
         (reply.errorName() + QStringLiteral(" (") + reply.errorMessage() + QLatin1Char(')'))
             .toStdString();
}

// A file descriptor closed with its owner.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The session bus where it is known to exist. Without DBUS_SESSION_BUS_ADDRESS and
// $XDG_RUNTIME_DIR/bus the library would try to start a bus of its own for the X display.
std::optional<QDBusConnection> sessionBus() {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
      return std::nullopt;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  return bus;
}

// The picture of one ScreenShot2 call. Bytes that come before KWin's answer are kept as they
// are; once the answer gives the layout, whole rows are converted into the capture bitmap as
// they arrive, so no second copy of the raw picture is made.
class PictureCall {
 public:
  // Window pictures note where their opaque pixels are, to find the frame among them.
  enum class Opaque { Ignore, Note };

  PictureCall(const QDBusConnection& bus, const QString& method, Opaque opaque = Opaque::Ignore)
      : bus_(bus), method_(method), noteOpaque_(opaque == Opaque::Note) {}

  // The picture, or nullopt with KWin's error reply in `errorReply`. Throws
  // std::runtime_error on a timeout, a short or unreadable picture or a failure of our own.
  std::optional<Bitmap24> run(QDBusMessage& errorReply) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(kPipeText);
    OwnedFd readEnd(fds[0]);
    std::optional<QDBusPendingCall> pending;
    {
      OwnedFd writeEnd(fds[1]);
      // Only our end is non-blocking; KWin's writer must not see EAGAIN. A larger pipe
      // saves wake-ups.
      if (::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK) != 0)
        throw std::runtime_error(kPipeText);
      (void)::fcntl(writeEnd.get(), F_SETPIPE_SZ, 1 << 20);
      QVariantMap options;
      options.insert(QStringLiteral("include-cursor"), false);
      options.insert(QStringLiteral("include-decoration"), true);
      options.insert(QStringLiteral("include-shadow"), false);
      options.insert(QStringLiteral("native-resolution"), true);
      // Our own windows stay in the picture, as on any other screen.
      options.insert(QStringLiteral("hide-caller-windows"), false);
      QDBusMessage call =
          QDBusMessage::createMethodCall(kService, kObjectPath, kInterface, method_);
      call.setAutoStartService(false);
      call << options << QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd.get()));
      pending = bus_.asyncCall(call, kCaptureTimeoutMs + 1000);
    }
    // The pending call keeps a copy of the write end while it exists, so the end of the data
    // is known from the layout in KWin's answer, not from the end of the pipe.
    QDBusPendingCallWatcher watcher(*pending);
    QSocketNotifier notifier(readEnd.get(), QSocketNotifier::Read);
    EventWait wait;
    const auto step = [&] {
      drain(readEnd.get());
      // A pipe at its end (or broken) stays readable: no more wake-ups from it.
      if (pipeEnded_ || readFailed_) notifier.setEnabled(false);
      if (done()) wait.finish();
    };
    QObject::connect(&notifier, &QSocketNotifier::activated, step);
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] {
      answered(pending->reply());
      step();
    });
    wait.run(kCaptureTimeoutMs);
    notifier.setEnabled(false);

    if (!reply_)
      throw std::runtime_error(overflow_     ? kBadLayoutText
                               : readFailed_ ? kShortPictureText
                                             : kTimeoutText);
    if (reply_->type() != QDBusMessage::ReplyMessage) {
      errorReply = *reply_;
      return std::nullopt;
    }
    if (!layout_) throw std::runtime_error(kBadLayoutText);
    if (nextRow_ < layout_->raw.height)
      throw std::runtime_error(readFailed_ || pipeEnded_ ? kShortPictureText : kTimeoutText);
    return std::move(picture_);
  }

  // What KWin's answer told besides the layout (windowId, scale), once run() gave a picture.
  const QVariantMap& results() const { return results_; }
  // Where the picture's fully opaque pixels are (with Opaque::Note).
  std::optional<Rect> opaqueBounds() const { return opaque_.bounds(); }

 private:
  // How the pixels of the answer's layout are read.
  struct Layout {
    RawPicture raw;         // the layout of each row as it is converted
    QImage::Format format;  // KWin's format
    bool direct;            // rows convert as they lie; else through Qt's converter first
  };

  bool done() const {
    if (!reply_) return readFailed_ || overflow_;  // nothing useful can come any more
    if (reply_->type() != QDBusMessage::ReplyMessage || !layout_) return true;
    return nextRow_ >= layout_->raw.height || readFailed_ || pipeEnded_;
  }

  // Reads what the pipe holds: kept while the layout is unknown, converted once it is known.
  void drain(int fd) {
    char chunk[64 * 1024];
    for (;;) {
      if (layout_ && nextRow_ >= layout_->raw.height) return;  // anything more is not ours to read
      if (!layout_ && early_.size() >= kMaxBytesBeforeLayout) {
        overflow_ = true;
        return;
      }
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n > 0) {
        if (layout_)
          consume(reinterpret_cast<const std::uint8_t*>(chunk), static_cast<std::size_t>(n));
        else
          early_.append(chunk, n);
      } else if (n == 0) {
        pipeEnded_ = true;
        return;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return;
      } else if (errno != EINTR) {
        readFailed_ = true;
        return;
      }
    }
  }

  // Converts the bytes into rows of the picture; a row split between reads waits in rowBuffer_.
  void consume(const std::uint8_t* p, std::size_t n) {
    const std::size_t stride = layout_->raw.stride;
    while (n > 0 && nextRow_ < layout_->raw.height) {
      if (rowFill_ == 0 && n >= stride) {
        convertRow(p);
        p += stride;
        n -= stride;
        continue;
      }
      const std::size_t take = std::min(stride - rowFill_, n);
      std::copy(p, p + take, rowBuffer_.begin() + static_cast<std::ptrdiff_t>(rowFill_));
      rowFill_ += take;
      p += take;
      n -= take;
      if (rowFill_ == stride) {
        convertRow(rowBuffer_.data());
        rowFill_ = 0;
      }
    }
  }

  void convertRow(const std::uint8_t* row) {
    const int y = nextRow_++;
    std::uint8_t* out = picture_.row(y);
    if (layout_->direct) {
      if (noteOpaque_) opaque_.addRow(layout_->raw, row, y);
      rawRowToBgr(layout_->raw, row, out);
      return;
    }
    // Any other format: one row through Qt's converter, then as premultiplied R,G,B,A.
    const QImage view(row, layout_->raw.width, 1, static_cast<qsizetype>(layout_->raw.stride),
                      layout_->format);
    const QImage rgba = view.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const RawPicture converted{layout_->raw.width, 1, static_cast<std::size_t>(rgba.bytesPerLine()),
                               RawPicture::Channels::RGBA, RawPicture::Alpha::Premultiplied};
    if (noteOpaque_) opaque_.addRow(converted, rgba.constBits(), y);
    rawRowToBgr(converted, rgba.constBits(), out);
  }

  // KWin's answer: the layout of the picture in the pipe.
  void answered(const QDBusMessage& reply) {
    reply_ = reply;
    if (reply.type() != QDBusMessage::ReplyMessage) return;
    results_ = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    layout_ = layoutOf(results_);
    if (!layout_) return;
    picture_.reset(layout_->raw.width, layout_->raw.height);
    rowBuffer_.resize(layout_->raw.stride);
    const QByteArray early = std::move(early_);
    early_ = QByteArray();
    consume(reinterpret_cast<const std::uint8_t*>(early.constData()),
            static_cast<std::size_t>(early.size()));
  }

  // The layout the answer gives, or nullopt when it is missing or out of range.
  static std::optional<Layout> layoutOf(const QVariantMap& results) {
    const auto number = [&results](const char* key) -> std::optional<quint64> {
      bool ok = false;
      const quint64 n = results.value(QLatin1String(key)).toULongLong(&ok);
      return ok ? std::optional<quint64>(n) : std::nullopt;
    };
    const auto width = number("width"), height = number("height"), stride = number("stride"),
               format = number("format");
    if (results.value(QStringLiteral("type"), QStringLiteral("raw")).toString() !=
        QLatin1String("raw"))
      return {};
    if (!width || !height || !stride || !format) return {};
    if (*width < 1 || *height < 1 || *width > quint64(Bitmap24::kMaxSide) ||
        *height > quint64(Bitmap24::kMaxSide) || *format == 0 ||
        *format >= quint64(QImage::NImageFormats) || *stride > (quint64{1} << 20))
      return {};
    Layout l{RawPicture{static_cast<int>(*width), static_cast<int>(*height),
                        static_cast<std::size_t>(*stride), RawPicture::Channels::BGRA,
                        RawPicture::Alpha::Ignored},
             static_cast<QImage::Format>(*format), true};
    if (const auto pixels =
            kwinDirectPixels(static_cast<unsigned>(l.format), Q_BYTE_ORDER == Q_LITTLE_ENDIAN)) {
      l.raw.channels = pixels->channels;
      l.raw.alpha = pixels->alpha;
    } else {
      l.direct = false;
    }
    // A row must hold its pixels at the format's depth.
    const QImage sample(1, 1, l.format);
    if (sample.isNull() || *stride * 8 < *width * static_cast<quint64>(sample.depth())) return {};
    if (l.direct && rawPictureBytes(l.raw) == 0) return {};
    return l;
  }

  QDBusConnection bus_;
  QString method_;
  bool noteOpaque_;
  std::optional<QDBusMessage> reply_;
  QVariantMap results_;
  OpaqueBounds opaque_;
  std::optional<Layout> layout_;
  QByteArray early_;  // bytes read before the answer came
  Bitmap24 picture_;
  std::vector<std::uint8_t> rowBuffer_;
  std::size_t rowFill_ = 0;
  int nextRow_ = 0;
  bool pipeEnded_ = false;
  bool readFailed_ = false;
  bool overflow_ = false;
};

class KWinScreenService final : public ScreenService {
 public:
  KWinScreenService(QDBusConnection bus, unsigned version)
      : bus_(std::move(bus)), version_(version) {}

  std::optional<ScreenGrab> captureDesktop() override {
    if (version_ < kWorkspaceVersion) return std::nullopt;
    QDBusMessage error;
    std::optional<Bitmap24> picture =
        PictureCall(bus_, QStringLiteral("CaptureWorkspace")).run(error);
    if (picture) {
      ScreenGrab grab = grabOf(std::move(*picture));
      grab.outputs = toolkitDesktopOutputs(grab.picture.width(), grab.picture.height());
      return grab;
    }
    if (error.errorName() == kErrorCancelled) return std::nullopt;
    throw std::runtime_error(errorText(error));
  }

  std::optional<ScreenGrab> captureActiveWindow() override {
    if (version_ < kActiveWindowVersion) return std::nullopt;
    QDBusMessage error;
    PictureCall call(bus_, QStringLiteral("CaptureActiveWindow"), PictureCall::Opaque::Note);
    std::optional<Bitmap24> picture = call.run(error);
    if (picture) return grabOf(frameOf(std::move(*picture), call.results(), call.opaqueBounds()));
    // No active window: the whole desktop, as on any screen without one.
    if (error.errorName() == kErrorNoActiveWindow || error.errorName() == kErrorInvalidWindow)
      return captureDesktop();
    if (error.errorName() == kErrorCancelled) return std::nullopt;
    throw std::runtime_error(errorText(error));
  }

 private:
  // The window's frame out of its picture. A picture whose window or scale the answer does
  // not name, or whose window KWin no longer knows, stays as KWin gave it.
  Bitmap24 frameOf(Bitmap24 picture, const QVariantMap& results,
                   const std::optional<Rect>& opaque) {
    const QString window = results.value(QStringLiteral("windowId")).toString();
    bool scaled = false;
    const double scale = results.value(QStringLiteral("scale")).toDouble(&scaled);
    if (window.isEmpty() || !scaled) return picture;
    const std::optional<QVariantMap> info = windowInfo(window);
    if (!info) return picture;
    bool wide = false, high = false;
    const double width = info->value(QStringLiteral("width")).toDouble(&wide);
    const double height = info->value(QStringLiteral("height")).toDouble(&high);
    if (!wide || !high) return picture;
    const Rect frame =
        windowFrameInPicture(picture.width(), picture.height(), width, height, scale, opaque);
    if (frame == Rect{0, 0, picture.width(), picture.height()}) return picture;
    return pictureArea(picture, frame);
  }

  // KWin's information about a window (its frame in logical pixels: x, y, width, height),
  // or nullopt when KWin does not answer or knows no such window.
  std::optional<QVariantMap> windowInfo(const QString& window) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kKWinObjectPath, kKWinInterface,
                                                       QStringLiteral("getWindowInfo"));
    call.setAutoStartService(false);
    call << window;
    const QDBusMessage reply = callWithEvents(bus_, call, kWindowInfoTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
      return std::nullopt;
    QVariantMap info = qdbus_cast<QVariantMap>(reply.arguments().first());
    if (info.isEmpty()) return std::nullopt;
    return info;
  }

  static ScreenGrab grabOf(Bitmap24 picture) {
    const Rect copied{0, 0, picture.width(), picture.height()};
    return ScreenGrab{std::move(picture), copied};
  }

  static std::string errorText(const QDBusMessage& error) {
    if (error.errorName() == kErrorNotAuthorized) return kNotAuthorizedText;
    return failedText(error);
  }

  QDBusConnection bus_;
  unsigned version_;
};

}  // namespace

const char* const kKWinWithoutOpenGLText =
    "画面を取り込めません。\n"
    "KWin はハードウェアによる描画（OpenGL）なしでは画面の画像を渡しません。"
    "このコンピュータでは KWin がソフトウェアで描画しています（GPU とそのドライバが"
    "見つからないか、使えません）。GPU のドライバを入れて KWin が OpenGL で描画するように"
    "してから、もう一度お試しください。";

namespace {

// The bound for the script's answer: KWin loads and runs it in a few milliseconds.
constexpr int kFramesTimeoutMs = 2000;
const QString kFramesInterface = QStringLiteral("jp.zol.ScreenShot.KWinFrames");
const QString kFramesPath = QStringLiteral("/jp/zol/ScreenShot/KWinFrames");

// The script: every shown normal window or dialog as [stacking position, x, y, width, height]
// of its frame, handed to `frames` of kFramesInterface at the caller's bus name. Plasma 6
// renamed clientList to windowList.
const char kFramesScript[] =
    "var list = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
    "var out = [];\n"
    "for (var i = 0; i < list.length; ++i) {\n"
    "  var w = list[i];\n"
    "  if (!(w.normalWindow || w.dialog) || w.minimized) continue;\n"
    "  if (w.isOnCurrentDesktop !== undefined && !w.isOnCurrentDesktop) continue;\n"
    "  if (w.onCurrentDesktop !== undefined && !w.onCurrentDesktop) continue;\n"
    "  var g = w.frameGeometry;\n"
    "  out.push([w.stackingOrder, g.x, g.y, g.width, g.height]);\n"
    "}\n"
    "callDBus(%1, %2, %3, 'frames', JSON.stringify(out));\n";

// Receives the script's answer.
class FramesReceiver final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "jp.zol.ScreenShot.KWinFrames")

 public:
  explicit FramesReceiver(EventWait& wait) : wait_(wait) {}
  std::optional<QString> answer;

 public slots:
  void frames(const QString& json) {
    answer = json;
    wait_.finish();
  }

 private:
  EventWait& wait_;
};

QString jsString(const QString& s) {
  return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact))
      .mid(1)
      .chopped(1);
}

}  // namespace

std::vector<Rect> kwinWindowFrames() {
  std::optional<QDBusConnection> bus = sessionBus();
  if (!bus) return {};
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/zol-kwin-frames-XXXXXX.js"));
  if (!file.open()) return {};
  static int asked = 0;
  const QString path = kFramesPath + QLatin1Char('/') + QString::number(++asked);
  const QByteArray script =
      QString::fromLatin1(kFramesScript)
          .arg(jsString(bus->baseService()), jsString(path), jsString(kFramesInterface))
          .toUtf8();
  if (file.write(script) != script.size() || !file.flush()) return {};

  EventWait wait;
  FramesReceiver receiver(wait);
  if (!bus->registerObject(path, &receiver, QDBusConnection::ExportAllSlots)) return {};
  const QString plugin = QStringLiteral("zol-frames-") + QString::number(asked);
  QDBusMessage load = QDBusMessage::createMethodCall(kService, QStringLiteral("/Scripting"),
                                                     QStringLiteral("org.kde.kwin.Scripting"),
                                                     QStringLiteral("loadScript"));
  load.setAutoStartService(false);
  load << file.fileName() << plugin;
  const QDBusMessage loaded = callWithEvents(*bus, load, kFramesTimeoutMs);
  bool ok = false;
  const int id = loaded.arguments().value(0).toInt(&ok);
  if (loaded.type() == QDBusMessage::ReplyMessage && ok && id >= 0) {
    // start() runs the scripts loaded and not yet running: this one (the script's own object
    // has another path in Plasma 5 than in 6).
    QDBusMessage start = QDBusMessage::createMethodCall(kService, QStringLiteral("/Scripting"),
                                                        QStringLiteral("org.kde.kwin.Scripting"),
                                                        QStringLiteral("start"));
    start.setAutoStartService(false);
    if (callWithEvents(*bus, start, kFramesTimeoutMs).type() == QDBusMessage::ReplyMessage &&
        !receiver.answer)
      wait.run(kFramesTimeoutMs);
  }
  QDBusMessage unload = QDBusMessage::createMethodCall(kService, QStringLiteral("/Scripting"),
                                                       QStringLiteral("org.kde.kwin.Scripting"),
                                                       QStringLiteral("unloadScript"));
  unload.setAutoStartService(false);
  unload << plugin;
  bus->send(unload);
  bus->unregisterObject(path);
  if (!receiver.answer) return {};

  struct Placed {
    int stacking;
    Rect frame;
  };
  std::vector<Placed> placed;
  for (const QJsonValue& v : QJsonDocument::fromJson(receiver.answer->toUtf8()).array()) {
    const QJsonArray a = v.toArray();
    if (a.size() != 5) continue;
    const int x = static_cast<int>(std::floor(a[1].toDouble()));
    const int y = static_cast<int>(std::floor(a[2].toDouble()));
    const int right = static_cast<int>(std::ceil(a[1].toDouble() + a[3].toDouble()));
    const int bottom = static_cast<int>(std::ceil(a[2].toDouble() + a[4].toDouble()));
    if (right > x && bottom > y) placed.push_back({a[0].toInt(), Rect{x, y, right, bottom}});
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.stacking < b.stacking; });
  std::vector<Rect> frames;
  for (const Placed& p : placed) frames.push_back(p.frame);
  return frames;
}

std::string kwinWithoutPicturesText() {
  std::optional<QDBusConnection> bus = sessionBus();
  if (!bus) return {};
  // "gl2" or "gles" with OpenGL, "qpainter" without, "none" when KWin does not composite.
  QDBusMessage get = QDBusMessage::createMethodCall(
      kService, QStringLiteral("/Compositor"), QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get.setAutoStartService(false);
  get << QStringLiteral("org.kde.kwin.Compositing") << QStringLiteral("compositingType");
  const QDBusMessage reply = callWithEvents(*bus, get, kProbeTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const QString type = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toString();
  if (type.isEmpty() || type.startsWith(QLatin1String("gl"))) return {};
  return kKWinWithoutOpenGLText;
}

std::unique_ptr<ScreenService> createKWinScreenService() {
  std::optional<QDBusConnection> bus = sessionBus();
  if (!bus) return nullptr;
  // The interface's version property: one round trip, and an error when KWin is not there or
  // (Plasma 5, 6.3) composites without OpenGL (the interface exists only then).
  QDBusMessage get = QDBusMessage::createMethodCall(
      kService, kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get.setAutoStartService(false);
  get << kInterface << QStringLiteral("Version");
  const QDBusMessage reply = callWithEvents(*bus, get, kProbeTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return nullptr;
  bool ok = false;
  const unsigned version =
      qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toUInt(&ok);
  if (!ok || version < kActiveWindowVersion) return nullptr;
  return std::make_unique<KWinScreenService>(*bus, version);
}

}  // namespace zol

#include "screen_kwin_qt.moc"
