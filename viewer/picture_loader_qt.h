#pragma once
// Decoding of picture files for the viewer. The decoder follows the lower-cased extension,
// never the content: JPEG through our libjpeg reader, BMP, GIF, ICO and PNG through Qt's
// readers with the format forced. Files are read as plain bytes first (regular files only,
// size-capped), so a FIFO named like a picture never blocks and a path that is not UTF-8 is
// read exactly as the file system spells it.

#include <QImage>
#include <QString>
#include <memory>
#include <string>

#include "base/bitmap24.h"
#include "viewer/decode_pool.h"

class QBuffer;
class QMovie;

namespace zol {

class ThumbnailCache;

// Largest picture file read for Qt's decoders.
constexpr std::size_t kMaxPictureFileBytes = 256u * 1024 * 1024;

// What a thumbnail shows: a still picture, or a GIF that plays in the strip.
struct ThumbnailPicture {
  QImage image;
  std::unique_ptr<QMovie> movie;    // set for ".gif"; reads from `buffer`
  std::unique_ptr<QBuffer> buffer;  // keeps the GIF's bytes for the movie
  ThumbnailPicture();
  ~ThumbnailPicture();
  ThumbnailPicture(ThumbnailPicture&&) noexcept;
  ThumbnailPicture& operator=(ThumbnailPicture&&) noexcept;
  // Size of the picture as held (reduced bitmap, or the picture as loaded).
  QSize size() const;
};

// A thumbnail decoded on a worker thread: plain image data, no objects of the window's thread.
struct DecodedThumbnail : DecodePool::Result {
  QImage image;         // a still picture in true colour, reduced when it was larger
  QByteArray gifBytes;  // ".gif": the file's bytes; the movie is made on the window's thread
};

// The longest side, in the screen's own pixels, of a thumbnail made for a screen of scale
// `scale` (its device pixel ratio): the cell's 100 pixels times the scale, rounded; 100 at a
// scale of 1 or less.
int thumbnailSideAt(double scale);

// The first half of loadThumbnailPicture, safe on any thread: reads and decodes the file.
// With a `scale` above 1 a still picture is reduced to thumbnailSideAt(scale) instead of 100
// and carries that scale as its device pixel ratio, so that it is drawn into its cell of 100
// logical pixels without being enlarged.
bool decodeThumbnail(const std::string& path, const std::string& lowerExtension,
                     DecodedThumbnail& out, QString& error, double scale = 1.0);
// decodeThumbnail through the shared thumbnail cache (null: no cache). A valid entry is
// reduced instead of the file (by the size rule applied to the file's own size, read from its
// header); a recorded failure is skipped without decoding; otherwise the file is decoded, its
// entry stored (or its failure recorded) and the picture reduced. GIF and ICO files and files
// inside the cache folder go straight to decodeThumbnail. Entries are of the folder that
// holds thumbnailSideAt(scale) pixels: normal/ at a scale of 1, large/ at 1.5 and 2. Safe on
// any thread.
bool decodeThumbnailCached(const ThumbnailCache* cache, const std::string& path,
                           const std::string& lowerExtension, DecodedThumbnail& out, QString& error,
                           double scale = 1.0);
// The second half, on the window's thread: a GIF becomes a movie (checked by its first frame).
bool finishThumbnail(DecodedThumbnail&& decoded, const std::string& path, ThumbnailPicture& out,
                     QString& error);

// The thumbnail picture of a file: ".jpg"/".jpeg" decoded scaled by libjpeg, ".bmp" and
// ".png" decoded and reduced to a longer side of 100 when larger, ".ico" as loaded, ".gif"
// as a movie. False with `error` set when the file cannot be read or decoded.
bool loadThumbnailPicture(const std::string& path, const std::string& lowerExtension,
                          ThumbnailPicture& out, QString& error);

// The whole picture at its own size, as a plain 32-bit bitmap (a GIF gives its first frame).
// A null image with `error` set when the file cannot be read or decoded.
QImage loadFullPicture(const std::string& path, QString& error);

// A picture in a true-colour format: palette and one-bit pictures (Qt's mono and indexed
// formats) become 32-bit RGB, or ARGB when their palette holds transparency; others unchanged.
// Scaling or drawing works on the colours only in a true-colour format.
QImage trueColour(QImage image);

// A deep copy of a 24-bit bitmap as a QImage.
QImage imageFromBitmap(const Bitmap24& bitmap);

}  // namespace zol
