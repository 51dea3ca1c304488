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
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/kwin_raw_picture.h"
#include "platform/screen_backends.h"

namespace zol {
namespace {

const QString kService = QStringLiteral("org.kde.KWin");
const QString kObjectPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");
const QString kErrorNotAuthorized = QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized");
// No active window: 5.27 says InvalidWindow, later versions NoActiveWindow.
const QString kErrorNoActiveWindow = QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoActiveWindow");
const QString kErrorInvalidWindow = QStringLiteral("org.kde.KWin.ScreenShot2.Error.InvalidWindow");

// Versions of the interface: CaptureActiveWindow came with 2, CaptureWorkspace with 3.
constexpr unsigned kActiveWindowVersion = 2;
constexpr unsigned kWorkspaceVersion = 3;
// The question whether KWin offers the interface, asked once at start.
constexpr int kProbeTimeoutMs = 3000;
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
    "KWin は、メニュー項目（/usr/share/applications/jp.zol.ScreenShot.desktop）の Exec= と同じ場所の"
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
         (reply.errorName() + QStringLiteral(" (") + reply.errorMessage() + QLatin1Char(')')).toStdString();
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
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))) return std::nullopt;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  return bus;
}

// The reply to `call`, waited for in a local event loop (the program's windows and tray go
// on working meanwhile) for at most `timeoutMs`; nullopt when none came in time.
std::optional<QDBusMessage> callWithEvents(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs) {
  QDBusPendingCall pending = bus.asyncCall(call, timeoutMs + 1000);
  QDBusPendingCallWatcher watcher(pending);
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
  timer.start(timeoutMs);
  if (!pending.isFinished()) loop.exec();
  if (!pending.isFinished()) return std::nullopt;
  return pending.reply();
}

// The picture of one ScreenShot2 call, read from the pipe while the call is pending.
class PictureCall {
 public:
  PictureCall(const QDBusConnection& bus, const QString& method) : bus_(bus), method_(method) {}

  // The raw picture, or the error reply as it came. Throws std::runtime_error on a timeout,
  // a short picture or a failure of our own.
  std::optional<Bitmap24> run(QDBusMessage& errorReply) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(kPipeText);
    OwnedFd readEnd(fds[0]);
    std::optional<QDBusPendingCall> pending;
    {
      OwnedFd writeEnd(fds[1]);
      // Only our end waits; KWin's writer must not see EAGAIN. A larger pipe saves wake-ups.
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
      QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, kInterface, method_);
      call.setAutoStartService(false);
      call << options << QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd.get()));
      pending = bus_.asyncCall(call, kCaptureTimeoutMs + 1000);
    }
    // The pending call keeps a copy of the write end until it is gone, so the end of the data
    // is known from the size KWin's answer gives, not from the pipe's end.
    QDBusPendingCallWatcher watcher(*pending);
    QSocketNotifier notifier(readEnd.get(), QSocketNotifier::Read);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
      drain(readEnd.get());
      // A pipe at its end (or broken) stays readable: no more wake-ups from it.
      if (pipeEnded_ || readFailed_) notifier.setEnabled(false);
      if (done()) loop.quit();
    });
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
      answered(pending->reply());
      drain(readEnd.get());
      if (done()) loop.quit();
    });
    timer.start(kCaptureTimeoutMs);
    loop.exec();
    notifier.setEnabled(false);

    if (!reply_) throw std::runtime_error(overflow_ ? kBadLayoutText : readFailed_ ? kShortPictureText : kTimeoutText);
    if (reply_->type() != QDBusMessage::ReplyMessage) {
      errorReply = *reply_;
      return std::nullopt;
    }
    if (!layoutOk_) throw std::runtime_error(kBadLayoutText);
    if (received_ < expected_) {
      if (readFailed_ || pipeEnded_) throw std::runtime_error(kShortPictureText);
      throw std::runtime_error(kTimeoutText);
    }
    return toBitmap();
  }

 private:
  bool done() const {
    if (!reply_) return readFailed_ || overflow_;  // nothing useful can come any more
    if (reply_->type() != QDBusMessage::ReplyMessage || !layoutOk_) return true;
    return received_ >= expected_ || readFailed_ || pipeEnded_;
  }

  // Reads what the pipe holds, up to the expected size (or the cap before it is known).
  void drain(int fd) {
    for (;;) {
      const qsizetype limit = expected_ > 0 ? expected_ : kMaxBytesBeforeLayout;
      if (received_ >= limit) {
        if (expected_ == 0) overflow_ = true;
        return;
      }
      if (received_ == pixels_.size()) {
        const qsizetype grown = expected_ > 0 ? expected_ : std::min(limit, std::max<qsizetype>(pixels_.size() * 2, 1 << 20));
        pixels_.resize(grown);
      }
      const ssize_t n = ::read(fd, pixels_.data() + received_, static_cast<size_t>(pixels_.size() - received_));
      if (n > 0) {
        received_ += n;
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

  // KWin's answer: the layout of the picture in the pipe.
  void answered(const QDBusMessage& reply) {
    reply_ = reply;
    if (reply.type() != QDBusMessage::ReplyMessage) return;
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const auto number = [&results](const char* key) -> std::optional<quint64> {
      const QVariant v = results.value(QLatin1String(key));
      bool ok = false;
      const quint64 n = v.toULongLong(&ok);
      return ok ? std::optional<quint64>(n) : std::nullopt;
    };
    const auto width = number("width"), height = number("height"), stride = number("stride"),
               format = number("format");
    const QString type = results.value(QStringLiteral("type"), QStringLiteral("raw")).toString();
    if (type != QLatin1String("raw") || !width || !height || !stride || !format) return;
    if (*width > static_cast<quint64>(Bitmap24::kMaxSide) || *height > static_cast<quint64>(Bitmap24::kMaxSide) ||
        *format == 0 || *format >= QImage::NImageFormats || *stride > (quint64{1} << 20))
      return;
    format_ = static_cast<QImage::Format>(*format);
    width_ = static_cast<int>(*width);
    height_ = static_cast<int>(*height);
    stride_ = static_cast<qsizetype>(*stride);
    // A row must hold its pixels at the format's depth.
    const QImage probe(1, 1, format_);
    if (probe.isNull() || width_ < 1 || height_ < 1 ||
        static_cast<quint64>(stride_) * 8 < static_cast<quint64>(width_) * static_cast<quint64>(probe.depth()))
      return;
    layoutOk_ = true;
    expected_ = stride_ * height_;
    if (received_ > expected_) received_ = expected_;  // anything beyond the picture is not ours to read
    pixels_.resize(std::max(expected_, received_));
  }

  Bitmap24 toBitmap() const {
    const auto* data = reinterpret_cast<const std::uint8_t*>(pixels_.constData());
    RawPicture layout{width_, height_, static_cast<std::size_t>(stride_), RawPicture::Channels::BGRA,
                      RawPicture::Alpha::Ignored};
    // The 32-bit formats as they lie in memory; everything else through Qt's converter.
    const bool little = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    switch (format_) {
      case QImage::Format_RGB32: if (little) return rawPictureToBitmap(layout, data, received_); break;
      case QImage::Format_ARGB32:
        layout.alpha = RawPicture::Alpha::Straight;
        if (little) return rawPictureToBitmap(layout, data, received_);
        break;
      case QImage::Format_ARGB32_Premultiplied:
        layout.alpha = RawPicture::Alpha::Premultiplied;
        if (little) return rawPictureToBitmap(layout, data, received_);
        break;
      case QImage::Format_RGBX8888:
        layout.channels = RawPicture::Channels::RGBA;
        return rawPictureToBitmap(layout, data, received_);
      case QImage::Format_RGBA8888:
        layout.channels = RawPicture::Channels::RGBA;
        layout.alpha = RawPicture::Alpha::Straight;
        return rawPictureToBitmap(layout, data, received_);
      case QImage::Format_RGBA8888_Premultiplied:
        layout.channels = RawPicture::Channels::RGBA;
        layout.alpha = RawPicture::Alpha::Premultiplied;
        return rawPictureToBitmap(layout, data, received_);
      default:
        break;
    }
    const QImage view(data, width_, height_, stride_, format_);
    const QImage rgba = view.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull()) throw std::runtime_error(kBadLayoutText);
    const RawPicture converted{width_, height_, static_cast<std::size_t>(rgba.bytesPerLine()),
                               RawPicture::Channels::RGBA, RawPicture::Alpha::Premultiplied};
    return rawPictureToBitmap(converted, rgba.constBits(), static_cast<std::size_t>(rgba.sizeInBytes()));
  }

  QDBusConnection bus_;
  QString method_;
  std::optional<QDBusMessage> reply_;
  QByteArray pixels_;
  qsizetype received_ = 0;
  qsizetype expected_ = 0;  // 0 until the answer gives the layout
  bool layoutOk_ = false;
  bool pipeEnded_ = false;
  bool readFailed_ = false;
  bool overflow_ = false;
  int width_ = 0, height_ = 0;
  qsizetype stride_ = 0;
  QImage::Format format_ = QImage::Format_Invalid;
};

class KWinScreenService final : public ScreenService {
 public:
  KWinScreenService(QDBusConnection bus, unsigned version) : bus_(std::move(bus)), version_(version) {}

  std::optional<ScreenGrab> captureDesktop() override {
    if (version_ < kWorkspaceVersion) return std::nullopt;
    QDBusMessage error;
    std::optional<Bitmap24> picture = PictureCall(bus_, QStringLiteral("CaptureWorkspace")).run(error);
    if (!picture) throw std::runtime_error(errorText(error));
    return grabOf(std::move(*picture));
  }

  std::optional<ScreenGrab> captureActiveWindow() override {
    if (version_ < kActiveWindowVersion) return std::nullopt;
    QDBusMessage error;
    std::optional<Bitmap24> picture = PictureCall(bus_, QStringLiteral("CaptureActiveWindow")).run(error);
    if (picture) return grabOf(std::move(*picture));
    // No active window: the whole desktop, as on any screen without one.
    if (error.errorName() == kErrorNoActiveWindow || error.errorName() == kErrorInvalidWindow)
      return captureDesktop();
    throw std::runtime_error(errorText(error));
  }

 private:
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

std::unique_ptr<ScreenService> createKWinScreenService() {
  std::optional<QDBusConnection> bus = sessionBus();
  if (!bus) return nullptr;
  // The interface's version property: one round trip, and an error when KWin is not there or
  // composites without OpenGL (the interface exists only then).
  QDBusMessage get = QDBusMessage::createMethodCall(kService, kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get.setAutoStartService(false);
  get << kInterface << QStringLiteral("Version");
  const std::optional<QDBusMessage> reply = callWithEvents(*bus, get, kProbeTimeoutMs);
  if (!reply || reply->type() != QDBusMessage::ReplyMessage || reply->arguments().isEmpty()) return nullptr;
  bool ok = false;
  const unsigned version = qvariant_cast<QDBusVariant>(reply->arguments().first()).variant().toUInt(&ok);
  if (!ok || version < kActiveWindowVersion) return nullptr;
  return std::make_unique<KWinScreenService>(*bus, version);
}

}  // namespace zol
