#include "viewer/picture_loader_qt.h"

#include <QBuffer>
#include <QImageReader>
#include <QMovie>
#include <QPainter>

#include "viewer/bmp_check.h"
#include "viewer/file_access.h"
#include "viewer/jpeg_reader.h"
#include "viewer/png_check.h"
#include "viewer/viewer_rules.h"

namespace zol {

ThumbnailPicture::ThumbnailPicture() = default;
ThumbnailPicture::~ThumbnailPicture() {
  movie.reset();  // before the buffer it reads from
  buffer.reset();
}
ThumbnailPicture::ThumbnailPicture(ThumbnailPicture&&) noexcept = default;
ThumbnailPicture& ThumbnailPicture::operator=(ThumbnailPicture&&) noexcept = default;

QSize ThumbnailPicture::size() const {
  if (movie) return movie->currentImage().size();
  return image.size();
}

QImage imageFromBitmap(const Bitmap24& bitmap) {
  if (bitmap.empty()) return {};
  const QImage view(bitmap.data(), bitmap.width(), bitmap.height(),
                    static_cast<qsizetype>(bitmap.stride()), QImage::Format_BGR888);
  return view.convertToFormat(QImage::Format_RGB32);
}

namespace {

QString fromLocal(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

bool readBytes(const std::string& path, QByteArray& bytes, QString& error) {
  std::string data, err;
  if (!readRegularFile(path, kMaxPictureFileBytes, data, err)) {
    error = fromLocal(err);
    return false;
  }
  bytes = QByteArray(data.data(), static_cast<qsizetype>(data.size()));
  return true;
}

QByteArray qtFormatOf(const std::string& ext) {
  if (ext == ".bmp") return "bmp";
  if (ext == ".gif") return "gif";
  if (ext == ".ico") return "ico";
  if (ext == ".png") return "png";
  return {};
}

// Decodes with the format forced; never by guessing from the content.
QImage decodeWithQt(const QByteArray& bytes, const QByteArray& format, const std::string& path,
                    QString& error) {
  if (format == "bmp" &&
      !bmpPixelDataComplete(reinterpret_cast<const unsigned char*>(bytes.constData()),
                            static_cast<std::size_t>(bytes.size()))) {
    error = fromLocal(path) + QStringLiteral(": the bitmap is damaged or incomplete");
    return {};
  }
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto rawSize = static_cast<std::size_t>(bytes.size());
  if ((format == "png" && !pngChunksFit(raw, rawSize)) || (format == "ico" && !iconPngChunksFit(raw, rawSize))) {
    error = fromLocal(path) + QStringLiteral(": the picture is damaged (a part claims more data than the file holds)");
    return {};
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  QImage image = reader.read();
  if (image.isNull()) error = fromLocal(path) + QStringLiteral(": ") + reader.errorString();
  return image;
}

}  // namespace

bool loadThumbnailPicture(const std::string& path, const std::string& ext, ThumbnailPicture& out,
                          QString& error) {
  if (ext == ".jpg" || ext == ".jpeg") {
    Bitmap24 bitmap;
    JpegDecodeInfo info;
    std::string err;
    if (!decodeJpegThumbnail(path, bitmap, info, err)) {
      error = fromLocal(err);
      return false;
    }
    out.image = imageFromBitmap(bitmap);
    return !out.image.isNull();
  }
  const QByteArray format = qtFormatOf(ext);
  if (format.isEmpty()) {
    error = fromLocal(path) + QStringLiteral(": no decoder for this extension");
    return false;
  }
  QByteArray bytes;
  if (!readBytes(path, bytes, error)) return false;

  if (ext == ".gif") {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    auto movie = std::make_unique<QMovie>(buffer.get(), format);
    movie->setCacheMode(QMovie::CacheNone);
    if (!movie->isValid() || !movie->jumpToFrame(0) || movie->currentImage().isNull()) {
      error = fromLocal(path) + QStringLiteral(": cannot decode the GIF picture");
      return false;
    }
    out.buffer = std::move(buffer);
    out.movie = std::move(movie);
    return true;
  }

  QImage image = decodeWithQt(bytes, format, path, error);
  if (image.isNull()) return false;
  if (ext == ".bmp" || ext == ".png") {
    // Larger pictures are held reduced, like JPEG ones, so the strip never keeps full sizes.
    if (const auto s = thumbnailBitmapSize(image.width(), image.height()))
      image = image.scaled(s->width, s->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  out.image = std::move(image);
  return true;
}

QImage loadFullPicture(const std::string& path, QString& error) {
  const std::string ext = asciiLower(extensionOf(path));
  if (ext == ".jpg" || ext == ".jpeg") {
    Bitmap24 bitmap;
    std::string err;
    if (!decodeJpegFile(path, bitmap, err)) {
      error = fromLocal(err);
      return {};
    }
    return imageFromBitmap(bitmap);
  }
  const QByteArray format = qtFormatOf(ext);
  if (format.isEmpty()) {
    error = fromLocal(path) + QStringLiteral(": no decoder for this extension");
    return {};
  }
  QByteArray bytes;
  if (!readBytes(path, bytes, error)) return {};
  QImage image = decodeWithQt(bytes, format, path, error);
  if (image.isNull()) return {};
  if (image.hasAlphaChannel()) {
    // Transparent parts become white, as on a freshly made bitmap.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace zol
