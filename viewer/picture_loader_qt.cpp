#include "viewer/picture_loader_qt.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "base/error_text.h"
#include "viewer/bmp_check.h"
#include "viewer/file_access.h"
#include "viewer/jpeg_reader.h"
#include "viewer/png_check.h"
#include "viewer/thumbnail_cache.h"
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

QImage trueColour(QImage image) {
  switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
      return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                           : QImage::Format_RGB32);
    default:
      return image;
  }
}

QImage imageFromBitmap(const Bitmap24& bitmap) {
  if (bitmap.empty()) return {};
  const QImage view(bitmap.data(), bitmap.width(), bitmap.height(),
                    static_cast<qsizetype>(bitmap.stride()), QImage::Format_BGR888);
  return view.convertToFormat(QImage::Format_RGB32);
}

namespace {

QString fromLocal(const std::string& s) {
  return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}

QString readError(const std::string& path, const std::string& reason) {
  return fromLocal(fileErrorText(FileStep::Read, path, reason));
}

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

// Decodes with the format forced; never by guessing from the content. Palette pictures come
// out in true colour, before anything scales or draws them.
QImage decodeWithQt(const QByteArray& bytes, const QByteArray& format, const std::string& path,
                    QString& error) {
  if (format == "bmp" &&
      !bmpPixelDataComplete(reinterpret_cast<const unsigned char*>(bytes.constData()),
                            static_cast<std::size_t>(bytes.size()))) {
    error = readError(path, error_texts::kBitmapDamaged);
    return {};
  }
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.constData());
  const auto rawSize = static_cast<std::size_t>(bytes.size());
  if ((format == "png" && !pngChunksFit(raw, rawSize)) ||
      (format == "ico" && !iconPngChunksFit(raw, rawSize))) {
    error = readError(path, error_texts::kPictureDamaged);
    return {};
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  QImage image = reader.read();
  if (image.isNull()) error = readError(path, reader.errorString().toStdString());
  return trueColour(std::move(image));
}

// Screens are not scaled by more than this; a larger ratio is taken as this one.
constexpr double kMaxScale = 8.0;

double thumbnailScale(double scale) { return scale > 1.0 ? std::min(scale, kMaxScale) : 1.0; }

// A thumbnail made for a scaled screen is drawn at that scale: its pixels are the screen's.
QImage forScale(QImage image, double scale) {
  if (scale > 1.0 && !image.isNull()) image.setDevicePixelRatio(thumbnailScale(scale));
  return image;
}

}  // namespace

int thumbnailSideAt(double scale) {
  if (!(scale > 1.0)) return kThumbnailSide;
  return static_cast<int>(std::lround(kThumbnailSide * thumbnailScale(scale)));
}

bool decodeThumbnail(const std::string& path, const std::string& ext, DecodedThumbnail& out,
                     QString& error, double scale) {
  const int side = thumbnailSideAt(scale);
  if (ext == ".jpg" || ext == ".jpeg") {
    Bitmap24 bitmap;
    JpegDecodeInfo info;
    std::string err;
    if (!decodeJpegReduced(path, side, bitmap, info, err)) {
      error = fromLocal(err);
      return false;
    }
    out.image = forScale(imageFromBitmap(bitmap), scale);
    return !out.image.isNull();
  }
  const QByteArray format = qtFormatOf(ext);
  if (format.isEmpty()) {
    error = readError(path, error_texts::kNoDecoder);
    return false;
  }
  QByteArray bytes;
  if (!readBytes(path, bytes, error)) return false;
  if (ext == ".gif") {
    out.gifBytes = std::move(bytes);
    return true;
  }

  QImage image = decodeWithQt(bytes, format, path, error);
  if (image.isNull()) return false;
  if (ext == ".bmp" || ext == ".png") {
    // Larger pictures are held reduced, like JPEG ones, so the strip never keeps full sizes.
    if (const auto s = reducedSize(image.width(), image.height(), side))
      image = image.scaled(s->width, s->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  out.image = forScale(std::move(image), scale);
  return true;
}

namespace {

// The size of the picture in a file, from its header only; invalid when unknown.
QSize headerSize(const std::string& path, const std::string& ext) {
  if (ext == ".jpg" || ext == ".jpeg") {
    int w = 0, h = 0;
    std::string err;
    return readJpegSize(path, w, h, err) ? QSize(w, h) : QSize();
  }
  std::string err;
  std::FILE* file = openRegularFile(path, err);
  if (!file) return {};
  QFile device;
  QSize size;
  if (device.open(file, QIODevice::ReadOnly)) {
    QImageReader reader(&device, qtFormatOf(ext));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    size = reader.size();
  }
  device.close();
  std::fclose(file);
  return size;
}

// The strip's picture from a picture of at least the strip's size: reduced by the size rule
// (a longest side of `side`) applied to the file's own size, or `picture` itself when the file
// fits as it is.
QImage stripPicture(const QImage& picture, QSize fileSize, int side) {
  if (const auto s = reducedSize(fileSize.width(), fileSize.height(), side))
    return trueColour(picture).scaled(s->width, s->height, Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
  return trueColour(picture);
}

}  // namespace

bool decodeThumbnailCached(const ThumbnailCache* cache, const std::string& path,
                           const std::string& ext, DecodedThumbnail& out, QString& error,
                           double scale) {
  const bool cachedKind = ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".png";
  if (!cache || !cachedKind || cache->root().empty() || cache->covers(path))
    return decodeThumbnail(path, ext, out, error, scale);
  // Taken before the file is read, so an entry never claims a newer file than it shows.
  const std::optional<FileStamp> stamp = fileStampOf(path);
  if (!stamp) return decodeThumbnail(path, ext, out, error, scale);

  // The strip's side in the screen's pixels, and the cache folder whose entries hold it.
  const int side = thumbnailSideAt(scale);
  const EntryFolder folder = entryFolderFor(side);
  if (std::optional<QImage> entry = cache->find(path, *stamp, side)) {
    const QSize size = headerSize(path, ext);
    // An entry can stand for a picture that is held unreduced only when it is that picture.
    if (size.isValid() &&
        (reducedSize(size.width(), size.height(), side) || entry->size() == size)) {
      out.image = forScale(stripPicture(*entry, size, side), scale);
      if (!out.image.isNull()) return true;
    }
  }
  if (cache->knownFailure(path, *stamp)) {
    error = readError(path, error_texts::kKnownUndecodable);
    return false;
  }

  // Decoded at the cache entry's size at least, then reduced once more for the strip.
  QImage picture;
  QSize size;
  if (ext == ".jpg" || ext == ".jpeg") {
    Bitmap24 bitmap;
    JpegDecodeInfo info;
    std::string err;
    if (decodeJpegReduced(path, std::max(folder.side, side), bitmap, info, err)) {
      picture = imageFromBitmap(bitmap);
      size = QSize(info.sourceWidth, info.sourceHeight);
    } else {
      error = fromLocal(err);
    }
  } else {
    QByteArray bytes;
    if (readBytes(path, bytes, error)) {
      picture = decodeWithQt(bytes, qtFormatOf(ext), path, error);
      size = picture.size();
    }
  }
  if (picture.isNull()) {
    // Only a readable file that is still the one looked at is marked as undecodable.
    if (::access(path.c_str(), R_OK) == 0 && fileStampOf(path) == stamp)
      cache->recordFailure(path, *stamp);
    return false;
  }
  cache->store(path, *stamp, picture, side);
  out.image = forScale(stripPicture(picture, size, side), scale);
  return !out.image.isNull();
}

bool finishThumbnail(DecodedThumbnail&& decoded, const std::string& path, ThumbnailPicture& out,
                     QString& error) {
  if (decoded.gifBytes.isEmpty()) {
    if (decoded.image.isNull()) {
      error = readError(path, error_texts::kNothingDecoded);
      return false;
    }
    out.image = std::move(decoded.image);
    return true;
  }
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(decoded.gifBytes);
  buffer->open(QIODevice::ReadOnly);
  auto movie = std::make_unique<QMovie>(buffer.get(), QByteArray("gif"));
  movie->setCacheMode(QMovie::CacheNone);
  if (!movie->isValid() || !movie->jumpToFrame(0) || movie->currentImage().isNull()) {
    error = readError(path, error_texts::kGifDamaged);
    return false;
  }
  out.buffer = std::move(buffer);
  out.movie = std::move(movie);
  return true;
}

bool loadThumbnailPicture(const std::string& path, const std::string& ext, ThumbnailPicture& out,
                          QString& error) {
  DecodedThumbnail decoded;
  return decodeThumbnail(path, ext, decoded, error) &&
         finishThumbnail(std::move(decoded), path, out, error);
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
    error = readError(path, error_texts::kNoDecoder);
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
