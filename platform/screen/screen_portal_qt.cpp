// The Screenshot portal of xdg-desktop-portal as a picture service (every desktop).
//
// One capture is one portal request: Screenshot("", {handle_token, interactive[, target]}) answers
// with a Request object, and the picture comes later in that object's Response signal as a
// file URI. The Response may come at once (a grant stored earlier) or only after the user
// answered the desktop's question, so the wait runs a local event loop: the tray and the
// windows stay responsive, and a bound turns a silent desktop into an error box.
//
// The portal writes a new file per call (GNOME: ~/Screenshot-N.png); it is read and then
// removed, and only when it is the very file read, a regular file owned by us.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop/bus_wait_qt.h"
#include "platform/desktop/desktop_session.h"
#include "platform/desktop/portal_qt.h"
#include "platform/picture/png_picture.h"
#include "platform/screen/portal_targets.h"
#include "platform/screen/screen_backends.h"
#include "platform/screen/screen_portal_qt.h"

namespace zol {

const char* const kPortalMissingText =
    "画面を取り込めません。\n"
    "デスクトップのスクリーンショット ポータル（org.freedesktop.portal.Screenshot）が"
    "ありません。xdg-desktop-portal と、デスクトップに合ったそのバックエンド"
    "（GNOME では xdg-desktop-portal-gnome、KDE Plasma では xdg-desktop-portal-kde、"
    "sway などでは xdg-desktop-portal-wlr）をインストールし、ログインし直してから"
    "もう一度お試しください。";

const char* const kPortalStoppedText =
    "画面を取り込めません。\n"
    "デスクトップの画面取り込みサービスが止まりました。もう一度取り込んでください。";

// What the user can do after saying no once: the desktop remembers the answer in its
// permission store (table "screenshot", id "screenshot", under the program's id; "" stands
// for every program outside a sandbox where the portal does not know ours). A program the
// portal knows by its id is listed in the desktop's privacy settings; for "" (GNOME 43, whose
// settings list sandboxed applications only) the way is a command.
std::string portalAllowHint(const std::string& appId) {
  const std::string commands =
      "flatpak permission-set screenshot screenshot \"" + appId +
      "\" yes\n"
      "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
      "--object-path /org/freedesktop/impl/portal/PermissionStore "
      "--method org.freedesktop.impl.portal.PermissionStore.SetPermission "
      "screenshot true screenshot \"" +
      appId + "\" \"['yes']\"";
  // GNOME's settings are named on GNOME only.
  if (!appId.empty() && currentDesktopSession().isDesktop("gnome"))
    return "画面の取り込みは、デスクトップの設定のプライバシーの項目（GNOME "
           "では「設定」→「アプリ」→"
           "「Zol ScreenShot」）で許可できます。許可してから、もう一度お試しください。\n"
           "端末からは、次のどちらかで許可できます。\n" +
           commands;
  if (!appId.empty())
    return "画面の取り込みは、デスクトップの設定で許可できます。許可してから、"
           "もう一度お試しください。\n"
           "端末からは、次のどちらかで許可できます。\n" +
           commands;
  return "画面の取り込みを許可するには、端末で次のどちらかを実行してから、"
         "もう一度お試しください。\n" +
         commands;
}

std::string portalDeniedText(const std::string& appId) {
  return "画面を取り込めません。\n"
         "デスクトップが画面の取り込みを許可しませんでした。\n" +
         portalAllowHint(appId);
}

namespace {

constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";
// Larger portal pictures than this are refused unread (a 16K screen as PNG stays far below).
constexpr qint64 kMaxPictureFileBytes = qint64{1} << 30;

std::string timeoutText(std::chrono::milliseconds bound) {
  return "画面を取り込めません。\n"
         "デスクトップのスクリーンショット ポータルが " +
         std::to_string((bound.count() + 999) / 1000) +
         " 秒待っても答えませんでした。画面の取り込みを許可するか尋ねられていたら、"
         "許可してからもう一度お試しください。";
}

std::string failedText(const QString& reason) {
  return "画面を取り込めません。\nスクリーンショット ポータルへの要求が失敗しました: " +
         reason.toStdString();
}

bool isMissingPortalError(const QDBusError& e) {
  switch (e.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
      return true;
    default:
      // The activation of a service whose program is missing or fails to start.
      return e.name().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn"));
  }
}

// The screenshot services' own PNGs (8-bit RGB or RGBA) through our whole-buffer decoder;
// other PNGs through libpng's simplified reader, other formats through Qt's readers.
Bitmap24 decodePicture(const QByteArray& data, const QByteArray& path,
                       std::vector<std::uint8_t>& scratch) {
  const auto unreadable = [&path](const QString& why) {
    return std::runtime_error(failedText(QStringLiteral("unreadable picture: ") +
                                         QString::fromLocal8Bit(path) + QStringLiteral(" (") + why +
                                         QStringLiteral(")")));
  };
  PngDecode fast = decodeScreenshotPng(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                       static_cast<std::size_t>(data.size()), scratch);
  if (fast.result == PngDecode::Result::Done) return std::move(fast.picture);

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, data.constData(), static_cast<size_t>(data.size()))) {
    if (png.width < 1 || png.height < 1 || png.width > Bitmap24::kMaxSide ||
        png.height > Bitmap24::kMaxSide) {
      png_image_free(&png);
      throw std::runtime_error(failedText(QStringLiteral("picture too large")));
    }
    png.format = PNG_FORMAT_BGR;
    Bitmap24 picture(static_cast<int>(png.width), static_cast<int>(png.height));
    // (An alpha channel, which screenshots do not use, is composed onto the white.)
    const png_color white{255, 255, 255};
    if (png_image_finish_read(&png, &white, picture.data(),
                              static_cast<png_int_32>(picture.stride()), nullptr))
      return picture;
    png_image_free(&png);
    throw unreadable(QString::fromLocal8Bit(png.message));
  }
  QImage image;
  if (!image.loadFromData(data) || image.isNull())
    throw std::runtime_error(
        failedText(QStringLiteral("unreadable picture: ") + QString::fromLocal8Bit(path)));
  if (image.width() > Bitmap24::kMaxSide || image.height() > Bitmap24::kMaxSide)
    throw std::runtime_error(failedText(QStringLiteral("picture too large")));
  if (image.format() != QImage::Format_BGR888) image = image.convertToFormat(QImage::Format_BGR888);
  Bitmap24 picture(image.width(), image.height());
  const auto rowBytes = static_cast<std::size_t>(image.width()) * 3;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(picture.row(y), image.constScanLine(y), rowBytes);
  return picture;
}

// Reads the picture the portal named and removes that file. Throws with the text for the
// user when the file cannot be read or decoded.
Bitmap24 takePictureFile(const QString& uri, std::vector<std::uint8_t>& scratch) {
  const QUrl url(uri, QUrl::StrictMode);
  if (!url.isValid() || !url.isLocalFile())
    throw std::runtime_error(failedText(QStringLiteral("not a local file: ") + uri));
  const QByteArray path = QFile::encodeName(url.toLocalFile());
  if (!path.startsWith('/'))
    throw std::runtime_error(failedText(QStringLiteral("not an absolute path: ") + uri));

  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    throw std::runtime_error(failedText(QString::fromLocal8Bit(path) + QStringLiteral(": ") +
                                        QString::fromLocal8Bit(std::strerror(errno))));
  struct stat read {};
  QByteArray data;
  bool ours = false;
  if (::fstat(fd, &read) == 0 && S_ISREG(read.st_mode) && read.st_size <= kMaxPictureFileBytes) {
    ours = read.st_uid == ::getuid();
    data.resize(static_cast<qsizetype>(read.st_size));
    qsizetype got = 0;
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, static_cast<size_t>(data.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    data.truncate(got);
  }
  ::close(fd);

  // Removed only when the name still leads to the file just read (no link in its place).
  if (ours) {
    const int slash = path.lastIndexOf('/');
    const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = path.mid(slash + 1);
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      struct stat now {};
      if (!name.isEmpty() && ::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(now.st_mode) && now.st_uid == ::getuid() && now.st_dev == read.st_dev &&
          now.st_ino == read.st_ino)
        ::unlinkat(dir, name.constData(), 0);
      ::close(dir);
    }
  }

  return decodePicture(data, path, scratch);
}

QDBusMessage permissionStoreCall(const QString& method) {
  return QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
      QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
      QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), method);
}

// The user's answer for our id in the desktop's permission store (table "screenshot", id
// "screenshot"): none yet means the portal asks at the next request. nullopt where the store
// does not say.
std::optional<PictureConsent> storedConsent(const QDBusConnection& bus) {
  QDBusMessage lookup = permissionStoreCall(QStringLiteral("Lookup"));
  lookup << QStringLiteral("screenshot") << QStringLiteral("screenshot");
  const QDBusMessage reply = callWithEvents(bus, lookup, 2000);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    // No table yet is the one error that says something.
    if (reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound"))
      return PictureConsent::NotAsked;
    return std::nullopt;
  }
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return std::nullopt;
  const QDBusArgument table = reply.arguments().at(0).value<QDBusArgument>();
  QMap<QString, QStringList> answers;
  table >> answers;
  const QStringList ours = answers.value(kAppId);
  // "ask" (every time) leaves the question to each request, as no answer does.
  if (ours.value(0) == QLatin1String("yes")) return PictureConsent::Allowed;
  if (ours.value(0) == QLatin1String("no")) return PictureConsent::Denied;
  return PictureConsent::NotAsked;
}

// How many times the desktop was asked for a picture, or its stored answer removed: what the
// permission store says may have changed since.
unsigned& questionsAsked() {
  static unsigned asked = 0;
  return asked;
}

class PortalScreenService final : public ScreenService {
 public:
  PortalScreenService(std::chrono::milliseconds answerBound, PermissionPrompt* prompt,
                      std::function<QDBusConnection()> bus = portalBus)
      : bound_(answerBound), prompt_(prompt), bus_(std::move(bus)) {
    // The decoder's rows are kept for captures in a row, and given back after a pause.
    idle_.setSingleShot(true);
    idle_.setInterval(kKeptAfterCapture);
    QObject::connect(&idle_, &QTimer::timeout, &idle_,
                     [this] { std::vector<std::uint8_t>().swap(scratch_); });
  }

  std::optional<ScreenGrab> captureDesktop() override { return request(PortalWindowAsk{false, 0}); }
  // The active window without a question where the portal takes it as a target, else
  // through its picker.
  std::optional<ScreenGrab> captureActiveWindow() override { return request(windowAsk()); }

 private:
  PortalWindowAsk windowAsk() {
    if (!traits_) traits_ = askTraits();
    return portalWindowAsk(traits_->version, traits_->targets);
  }

  struct Traits {
    std::uint32_t version = 0, targets = 0;
  };
  // The portal's Screenshot version and AvailableTargets, kept once the portal has told
  // them; nothing kept while it does not answer (within a few seconds, the windows live
  // meanwhile).
  std::optional<Traits> askTraits() {
    QDBusConnection bus = bus_();
    if (!bus.isConnected()) return Traits{};
    QDBusMessage get = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    get << QString::fromLatin1(kScreenshotInterface);
    const QDBusMessage reply = callWithEvents(bus, get, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
      return std::nullopt;
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().first());
    return Traits{properties.value(QStringLiteral("version")).toUInt(),
                  properties.value(QStringLiteral("AvailableTargets")).toUInt()};
  }

  std::optional<ScreenGrab> request(const PortalWindowAsk& ask) {
    QDBusConnection bus = bus_();
    if (!bus.isConnected()) throw std::runtime_error(kPortalMissingText);
    const std::string appId = portalAppId(bus).toStdString();
    if (!ask.interactive && prompt_ && !appId.empty() &&
        storedConsent(bus) == PictureConsent::NotAsked && !askFirst(bus, ask, appId))
      throw CaptureCancelled();  // the user closed our window
    std::optional<ScreenGrab> grab = pictureOf(askPortal(bus, ask), ask, appId);
    idle_.start();
    return grab;
  }

 public:
  // The desktop's question now, whatever it answered before (see ScreenPermission::request).
  bool askNow() {
    QDBusConnection bus = bus_();
    if (!bus.isConnected()) throw std::runtime_error(kPortalMissingText);
    const std::string appId = portalAppId(bus).toStdString();
    if (!prompt_ || appId.empty()) return false;
    const std::optional<PictureConsent> consent = storedConsent(bus);
    if (consent == PictureConsent::Allowed) return true;
    if (consent == PictureConsent::Denied) forgetConsent(bus);
    bool asked = false;
    try {
      asked = askFirst(bus, PortalWindowAsk{false, 0}, appId);
    } catch (const CaptureCancelled&) {
      // The user cancelled the desktop's question: nothing was decided.
    }
    idle_.start();
    return asked;
  }

 private:
  // The desktop asks the user at this request, and only for the focused program: our window
  // has the focus while it does. The picture of that answer shows our window and is not kept.
  // False when the user closed our window; the desktop's refusal is thrown.
  bool askFirst(const QDBusConnection& bus, const PortalWindowAsk& ask, const std::string& appId) {
    if (!prompt_->ask()) return false;
    const PortalAnswer first = askPortal(bus, ask);
    prompt_->dismiss();
    pictureOf(first, ask, appId);
    return true;
  }

  // Removes the user's stored answer for our id: the portal asks again at the next request.
  static void forgetConsent(const QDBusConnection& bus) {
    QDBusMessage forget = permissionStoreCall(QStringLiteral("DeletePermission"));
    forget << QStringLiteral("screenshot") << QStringLiteral("screenshot") << kAppId;
    callWithEvents(bus, forget, 2000);  // a store that refuses: the desktop then refuses too
    ++questionsAsked();
  }

  PortalAnswer askPortal(const QDBusConnection& bus, const PortalWindowAsk& ask) const {
    QVariantMap options{{QStringLiteral("interactive"), ask.interactive}};
    if (ask.target)
      options.insert(QStringLiteral("target"), QVariant::fromValue(static_cast<uint>(ask.target)));
    PortalAnswer answer = PortalRequest::run(bus, QString::fromLatin1(kScreenshotInterface),
                                             QStringLiteral("Screenshot"), {QString(), options},
                                             static_cast<int>(bound_.count()));
    ++questionsAsked();
    return answer;
  }

  // The picture of `answer`, its file removed; the error box's text thrown otherwise.
  std::optional<ScreenGrab> pictureOf(const PortalAnswer& answer, const PortalWindowAsk& ask,
                                      const std::string& appId) {
    // The portal that was asked has gone (it ended, or is being restarted): said at once.
    if (answer.portalGone) throw std::runtime_error(kPortalStoppedText);
    const bool ending =
        answer.code == kPortalNoAnswer && !answer.timedOut && !answer.callError.isValid();
    if (answer.code != 0 && !ending) {
      // A KWin that gives no pictures gives none to the portal either, whatever the portal
      // then says (a refusal, a cancel, or nothing).
      const std::string noPictures = kwinWithoutPicturesText();
      if (!noPictures.empty()) throw std::runtime_error(noPictures);
    }
    if (answer.code != kPortalNoAnswer) {
      // A window pick asks the user anyway, and no stored grant decides it: any answer but a
      // picture means the picker was left (GNOME 43's dialog says 1, the shell's screenshot
      // UI of later GNOME says 2 when it is closed). The user's cancel is not an error.
      if (answer.code == 1 || (answer.code != 0 && ask.interactive)) throw CaptureCancelled();
      if (answer.code != 0) throw std::runtime_error(portalDeniedText(appId));
      const QString uri = answer.results.value(QStringLiteral("uri")).toString();
      if (uri.isEmpty()) throw std::runtime_error(failedText(QStringLiteral("no picture named")));
      Bitmap24 picture = takePictureFile(uri, scratch_);
      const Rect all{0, 0, picture.width(), picture.height()};
      ScreenGrab grab{std::move(picture), all};
      // The whole desktop: where its screens lie in it.
      if (!ask.interactive && ask.target == 0)
        grab.outputs = toolkitDesktopOutputs(all.width(), all.height());
      return grab;
    }
    const QDBusError& callError = answer.callError;
    if (callError.isValid()) {
      if (isMissingPortalError(callError)) throw std::runtime_error(kPortalMissingText);
      if (callError.type() != QDBusError::NoReply)
        throw std::runtime_error(failedText(callError.message()));
    }
    if (answer.timedOut || callError.isValid()) throw std::runtime_error(timeoutText(bound_));
    // The program is ending (its event loops were told to quit).
    throw std::runtime_error(failedText(QStringLiteral("cancelled")));
  }

  static constexpr std::chrono::milliseconds kKeptAfterCapture{5000};
  std::chrono::milliseconds bound_;
  PermissionPrompt* prompt_;
  std::function<QDBusConnection()> bus_;
  std::optional<Traits> traits_;
  std::vector<std::uint8_t> scratch_;
  QTimer idle_;
};

class PortalScreenPermission final : public ScreenPermission {
 public:
  PortalScreenPermission(std::chrono::milliseconds answerBound, PermissionPrompt& prompt,
                         std::function<QDBusConnection()> bus)
      : service_(answerBound, &prompt, bus), bus_(std::move(bus)) {}

  std::optional<PictureConsent> consent() override {
    for (;;) {
      QDBusConnection bus = bus_();
      if (!bus.isConnected() || portalAppId(bus).isEmpty()) return std::nullopt;
      // The lookup runs the event loop: where the desktop was asked meanwhile (a capture, or
      // the settings' request), the answer found may be old already, and is looked up again.
      const unsigned asked = questionsAsked();
      const std::optional<PictureConsent> consent = storedConsent(bus);
      if (asked == questionsAsked()) return consent;
    }
  }
  bool request() override { return service_.askNow(); }

 private:
  PortalScreenService service_;
  std::function<QDBusConnection()> bus_;
};

}  // namespace

std::unique_ptr<ScreenPermission> createPortalScreenPermission(PermissionPrompt& prompt) {
  return std::make_unique<PortalScreenPermission>(
      portalAnswerBound(std::getenv("ZOL_PORTAL_ANSWER_SECONDS")), prompt, portalBus);
}

std::unique_ptr<ScreenPermission> createPortalScreenPermissionOnBus(
    std::chrono::milliseconds answerBound, PermissionPrompt& prompt, const std::string& address) {
  const QString name = QStringLiteral("zol-portal-screen:") + QString::fromStdString(address);
  return std::make_unique<PortalScreenPermission>(answerBound, prompt, [name, address] {
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), name);
    registerWithPortal(bus);
    return bus;
  });
}

std::chrono::milliseconds portalAnswerBound(const char* seconds) {
  constexpr std::chrono::milliseconds kDefault{std::chrono::minutes(2)};
  if (!seconds || !*seconds) return kDefault;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(seconds, &end, 10);
  if (errno != 0 || *end != '\0' || v < 1 || v > 3600) return kDefault;
  return std::chrono::seconds(v);
}

std::unique_ptr<ScreenService> createPortalScreenService(std::chrono::milliseconds answerBound,
                                                         PermissionPrompt* prompt) {
  return std::make_unique<PortalScreenService>(answerBound, prompt);
}

std::unique_ptr<ScreenService> createPortalScreenServiceOnBus(std::chrono::milliseconds answerBound,
                                                              const std::string& address) {
  const QString name = QStringLiteral("zol-portal-screen:") + QString::fromStdString(address);
  return std::make_unique<PortalScreenService>(answerBound, nullptr, [name, address] {
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), name);
    registerWithPortal(bus);
    return bus;
  });
}

std::unique_ptr<ScreenService> createPortalScreenService(PermissionPrompt* prompt) {
  // Read once per service: how long the user has to answer the desktop's question.
  return createPortalScreenService(portalAnswerBound(std::getenv("ZOL_PORTAL_ANSWER_SECONDS")),
                                   prompt);
}

}  // namespace zol
