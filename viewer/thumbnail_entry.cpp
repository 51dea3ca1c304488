#include "viewer/thumbnail_entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/file_write.h"
#include "viewer/md5.h"
#include "viewer/uri_list.h"

namespace zol {
namespace {

// Bytes GLib leaves as they are in the path of a file URI: its "unreserved" characters and the
// sub-delimiters allowed in a path, except ";" (its acceptable-character table, path mask).
bool stayInFileUri(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '=':
    case ':':
    case '@':
    case '/':
      return true;
    default:
      return false;
  }
}

// A whole decimal integer, optionally negative, nothing around it.
std::optional<long long> parseInteger(const std::string& text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The path's components with "", "." and ".." folded away; a relative path is taken from the
// current folder.
std::vector<std::string> components(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) full = std::string(cwd) + "/" + full;
  }
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= full.size()) {
    std::size_t slash = full.find('/', at);
    if (slash == std::string::npos) slash = full.size();
    const std::string part = full.substr(at, slash - at);
    if (part == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.push_back(part);
    }
    at = slash + 1;
  }
  return out;
}

bool componentsInside(const std::vector<std::string>& path,
                      const std::vector<std::string>& folder) {
  if (path.size() < folder.size()) return false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (path[i] != folder[i]) return false;
  }
  return true;
}

std::string resolved(const std::string& path) {
  std::string out;
  if (char* r = ::realpath(path.c_str(), nullptr)) {
    out = r;
    std::free(r);
  }
  return out;
}

}  // namespace

std::optional<FileStamp> fileStampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<long long>(st.st_mtime), static_cast<long long>(st.st_size)};
}

std::string thumbnailUri(const std::string& absolutePath) {
  if (absolutePath.empty() || absolutePath[0] != '/') return {};
  return percentEncodedFileUri(absolutePath, stayInFileUri);
}

std::string canonicalFilePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  // Exactly two leading slashes mean something of their own to POSIX; more count as one.
  const bool doubleSlash =
      path.size() >= 2 && path[1] == '/' && (path.size() == 2 || path[2] != '/');
  const std::vector<std::string> parts = components(path);
  std::string out = doubleSlash ? "/" : "";
  for (const auto& part : parts) out += "/" + part;
  if (parts.empty()) out += "/";
  return out;
}

EntryFolder entryFolderFor(int side) {
  if (side <= kNormalSize) return {kNormalFolder, kNormalSize};
  return {kLargeFolder, kLargeSize};
}

std::string thumbnailEntryName(const std::string& uri) { return md5Hex(uri) + ".png"; }

std::string thumbnailRootFor(const char* xdgCacheHome, const char* home) {
  // Relative values are ignored, as the XDG base directory rules say.
  if (xdgCacheHome && xdgCacheHome[0] == '/')
    return withoutTrailingSlashes(xdgCacheHome) + "/thumbnails";
  if (home && home[0] == '/') {
    std::string h = withoutTrailingSlashes(home);
    if (h == "/") h.clear();
    return h + "/.cache/thumbnails";
  }
  return {};
}

bool entryMatches(const EntryKeys& keys, const std::string& uri, const FileStamp& stamp) {
  if (!keys.uri || *keys.uri != uri || uri.empty()) return false;
  if (!keys.mtime) return false;
  const auto mtime = parseInteger(*keys.mtime);
  if (!mtime || *mtime != stamp.mtimeSeconds) return false;
  if (keys.size) {
    const auto size = parseInteger(*keys.size);
    if (!size || *size != stamp.size) return false;
  }
  return true;
}

bool pathInsideFolder(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  if (componentsInside(components(path), components(folder))) return true;
  const std::string realFolder = resolved(folder);
  const std::string realPath = resolved(path);
  if (realFolder.empty() || realPath.empty()) return false;
  return componentsInside(components(realPath), components(realFolder));
}

}  // namespace zol

namespace zol {
namespace {

std::uint32_t crc32Of(const std::string& bytes, std::size_t from, std::size_t count) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = from; i < from + count; ++i) {
    c = table[(c ^ static_cast<unsigned char>(bytes[i])) & 0xff] ^ (c >> 8);
  }
  return c ^ 0xffffffffu;
}

void appendBigEndian(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

}  // namespace

std::string pngWithText(const std::string& png,
                        const std::vector<std::pair<std::string, std::string>>& text) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  // Signature (8), IHDR length (4), "IHDR" (4), 13 bytes of header, CRC (4).
  constexpr std::size_t kHeaderEnd = 8 + 4 + 4 + 13 + 4;
  if (png.size() < kHeaderEnd || png.compare(0, 8, kSignature, 8) != 0 ||
      png.compare(12, 4, "IHDR") != 0 || png.compare(8, 4, std::string("\0\0\0\x0d", 4)) != 0) {
    return {};
  }
  std::string out = png.substr(0, kHeaderEnd);
  for (const auto& [key, value] : text) {
    std::string chunk = "tEXt" + key;
    chunk += '\0';
    chunk += value;
    appendBigEndian(out, static_cast<std::uint32_t>(chunk.size() - 4));
    out += chunk;
    appendBigEndian(out, crc32Of(chunk, 0, chunk.size()));
  }
  out.append(png, kHeaderEnd, std::string::npos);
  return out;
}

bool makePrivateFolders(const std::string& folder) {
  if (folder.empty()) return false;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT) return false;
  const std::string parent = folderOf(folder);
  if (parent != folder && !makePrivateFolders(parent)) return false;
  if (::mkdir(folder.c_str(), 0700) == 0) {
    ::chmod(folder.c_str(), 0700);  // whatever the umask
    return true;
  }
  // Another thread or program may have made it meanwhile.
  return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeEntryFile(const std::string& path, const std::string& bytes) {
  std::string temp;
  const int fd = createHiddenTemporary(path, 0600, temp);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

int removeStaleTemporaries(const std::string& folder, long long nowSeconds,
                           long long maxAgeSeconds) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  const int fd = ::dirfd(dir);
  int removed = 0;
  static const std::string kSuffix = ".tmp";
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() <= 1 + kSuffix.size() || name[0] != '.' ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
      continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (nowSeconds - static_cast<long long>(st.st_mtime) <= maxAgeSeconds) continue;
    if (::unlinkat(fd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace zol
