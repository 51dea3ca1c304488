#include "viewer/thumbnail_cache.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

#include "viewer/png_check.h"

namespace zol {
namespace {

// Entries are small: a normal one is 128 px, a large one 256 px. Anything bigger is not a
// valid entry and is not decoded.
constexpr std::size_t kMaxEntryBytes = 4u * 1024 * 1024;
constexpr int kMaxEntrySide = 256;

// The whole file when it is a regular file of at most `limit` bytes; never blocks on a FIFO.
std::optional<QByteArray> readSmallFile(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<QByteArray> out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<std::size_t>(st.st_size) <= limit) {
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(st.st_size));
    const auto total = static_cast<std::size_t>(st.st_size);
    std::size_t done = 0;
    bool ok = true;
    while (done < total) {
      const ssize_t n = ::read(fd, bytes.data() + done, total - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    if (ok) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

struct Entry {
  QImage image;
  EntryKeys keys;
};

std::optional<std::string> textOf(const QImage& image, const char* key) {
  const QString value = image.text(QString::fromLatin1(key));
  if (value.isNull()) return std::nullopt;
  return value.toLatin1().toStdString();
}

// An entry file decoded with its text keys; nothing when it is missing or not a usable PNG.
std::optional<Entry> loadEntry(const std::string& file) {
  auto bytes = readSmallFile(file, kMaxEntryBytes);
  // Anything but a PNG is skipped before libpng sees it (and warns about it).
  if (!bytes || !bytes->startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) return std::nullopt;
  // Entries come from other programs too: one whose chunk claims more than the file holds
  // would make libpng take that much memory first.
  if (!pngChunksFit(reinterpret_cast<const unsigned char*>(bytes->constData()),
                    static_cast<std::size_t>(bytes->size())))
    return std::nullopt;
  QBuffer buffer(&*bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxEntrySide || size.height() > kMaxEntrySide)
    return std::nullopt;
  Entry entry;
  if (!reader.read(&entry.image) || entry.image.isNull()) return std::nullopt;
  entry.keys.uri = textOf(entry.image, "Thumb::URI");
  entry.keys.mtime = textOf(entry.image, "Thumb::MTime");
  entry.keys.size = textOf(entry.image, "Thumb::Size");
  entry.keys.software = textOf(entry.image, "Software");
  return entry;
}

// The picture as PNG bytes with the entry's text keys; empty when encoding fails.
std::string encodeEntry(const QImage& picture, const std::string& uri, const FileStamp& stamp) {
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt maps quality 80 to zlib level 1: about a third of the default level's time for an entry
    // of 128 px, which is written once per file and read many times.
    writer.setQuality(80);
    if (!writer.write(picture)) return {};
  }
  return pngWithText(png.toStdString(), {{"Thumb::URI", uri},
                                         {"Thumb::MTime", std::to_string(stamp.mtimeSeconds)},
                                         {"Thumb::Size", std::to_string(stamp.size)},
                                         {"Software", ThumbnailCache::software()}});
}

// Reduced so the longer side is at most `side`; smaller pictures stay as they are. Alpha is
// kept only when the picture has it.
QImage reducedForEntry(const QImage& picture, int side) {
  QImage image = picture;
  if (image.width() > side || image.height() > side) {
    image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  const QImage::Format format =
      image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  if (image.format() != format) image = image.convertToFormat(format);
  // A bare copy of the pixels: text keys of the source picture must not reach the entry.
  return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), format)
      .copy();
}

// Clears what writers killed in mid-write left in `folder`: once per folder in the life of
// the program, when it first writes there.
void removeStaleTemporariesOnce(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!swept.insert(folder).second) return;
  }
  removeStaleTemporaries(folder, static_cast<long long>(std::time(nullptr)),
                         kStaleTemporaryAgeSeconds);
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

ThumbnailCache::ThumbnailCache(std::string cacheRoot) : root_(std::move(cacheRoot)) {}

ThumbnailCache ThumbnailCache::fromEnvironment() {
  const std::string home = homeFolder();
  return ThumbnailCache(thumbnailRootFor(std::getenv("XDG_CACHE_HOME"), home.c_str()));
}

std::string ThumbnailCache::software() {
#ifdef ZOL_VERSION
  return std::string("Zol ScreenShot ") + ZOL_VERSION;
#else
  return "Zol ScreenShot";
#endif
}

bool ThumbnailCache::covers(const std::string& path) const {
  return !root_.empty() && pathInsideFolder(path, root_);
}

std::optional<QImage> ThumbnailCache::find(const std::string& path, const FileStamp& stamp,
                                           int side) const {
  try {
    if (root_.empty() || covers(path)) return std::nullopt;
    const std::string uri = thumbnailUri(canonicalFilePath(path));
    if (uri.empty()) return std::nullopt;
    const std::string name = thumbnailEntryName(uri);
    const int smallest = entryFolderFor(side).side;
    for (const EntryFolder folder :
         {EntryFolder{kNormalFolder, kNormalSize}, EntryFolder{kLargeFolder, kLargeSize}}) {
      if (folder.side < smallest) continue;
      auto entry = loadEntry(root_ + "/" + folder.name + "/" + name);
      if (entry && entryMatches(entry->keys, uri, stamp)) return std::move(entry->image);
    }
  } catch (...) {
    // Out of memory and the like: the picture is decoded as if there were no cache.
  }
  return std::nullopt;
}

void ThumbnailCache::store(const std::string& path, const FileStamp& stamp, const QImage& picture,
                           int side) const {
  try {
    if (root_.empty() || picture.isNull() || covers(path)) return;
    const std::string uri = thumbnailUri(canonicalFilePath(path));
    if (uri.empty()) return;
    const EntryFolder target = entryFolderFor(side);
    const std::string folder = root_ + "/" + target.name;
    if (!makePrivateFolders(folder)) return;
    const std::string bytes = encodeEntry(reducedForEntry(picture, target.side), uri, stamp);
    if (bytes.empty()) return;
    const std::string name = thumbnailEntryName(uri);
    removeStaleTemporariesOnce(folder);
    if (writeEntryFile(folder + "/" + name, bytes)) {
      // The file decodes now: an older failure entry no longer says anything.
      ::unlink((root_ + "/" + kFailFolder + "/" + name).c_str());
    }
  } catch (...) {
    // Runs on without writing the entry.
  }
}

bool ThumbnailCache::knownFailure(const std::string& path, const FileStamp& stamp) const {
  try {
    if (root_.empty() || covers(path)) return false;
    const std::string uri = thumbnailUri(canonicalFilePath(path));
    if (uri.empty()) return false;
    const auto entry = loadEntry(root_ + "/" + kFailFolder + "/" + thumbnailEntryName(uri));
    // A newer version of the program tries again: its decoders may know the file.
    return entry && entryMatches(entry->keys, uri, stamp) && entry->keys.software == software();
  } catch (...) {
    return false;
  }
}

void ThumbnailCache::recordFailure(const std::string& path, const FileStamp& stamp) const {
  try {
    if (root_.empty() || covers(path)) return;
    const std::string uri = thumbnailUri(canonicalFilePath(path));
    if (uri.empty()) return;
    const std::string folder = root_ + "/" + kFailFolder;
    if (!makePrivateFolders(folder)) return;
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    const std::string bytes = encodeEntry(mark, uri, stamp);
    if (bytes.empty()) return;
    removeStaleTemporariesOnce(folder);
    writeEntryFile(folder + "/" + thumbnailEntryName(uri), bytes);
  } catch (...) {
    // Runs on without the record: the file is only tried again next time.
  }
}

}  // namespace zol
