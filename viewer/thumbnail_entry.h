#pragma once
// Names and rules of the thumbnail cache that desktop file managers and image viewers share
// (the freedesktop.org Thumbnail Managing Standard): an entry is
// <thumbnails>/normal/<md5 of the file's URI>.png, and it stands for the file while its
// Thumb::MTime (and Thumb::Size, when present) match the file. Standard C++ only.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zol {

// What the cache compares against an entry: the file's modification time in whole seconds
// and its size in bytes, both taken before the file is read.
struct FileStamp {
  long long mtimeSeconds = 0;
  long long size = 0;
  bool operator==(const FileStamp& o) const {
    return mtimeSeconds == o.mtimeSeconds && size == o.size;
  }
};

// The stamp of a file as stat() sees it (links followed); nothing when it cannot be read or
// is not a regular file.
std::optional<FileStamp> fileStampOf(const std::string& path);

// "file://" and the path percent-encoded exactly as GLib's g_filename_to_uri(path, NULL)
// does, so the entries are the ones GTK programs write and read: bytes outside
// A-Z a-z 0-9 - _ . ~ ! $ & ' ( ) * + , = : @ / become %XX (upper-case hex). Empty for a path
// that is not absolute.
std::string thumbnailUri(const std::string& absolutePath);

// An absolute path tidied the way GLib's file objects hold it (g_canonicalize_filename): "."
// and empty components dropped, ".." taking away the component before it, no trailing
// slash; a leading "//" stays as POSIX allows. Links are not resolved. File managers name the
// file with the URI of this form. Other paths are returned unchanged.
std::string canonicalFilePath(const std::string& path);

// "<32 lower-case hex digits of the URI's MD5>.png"
std::string thumbnailEntryName(const std::string& uri);

// The "thumbnails" folder: $XDG_CACHE_HOME/thumbnails when that is an absolute path, else
// $HOME/.cache/thumbnails; empty when neither gives an absolute folder. Arguments may be null.
std::string thumbnailRootFor(const char* xdgCacheHome, const char* home);

// Sub-folders of the thumbnails folder.
constexpr const char* kNormalFolder = "normal";  // longest side 128
constexpr const char* kLargeFolder = "large";    // longest side 256
constexpr const char* kFailFolder = "fail/zol-screenshot";
constexpr int kNormalSize = 128;
constexpr int kLargeSize = 256;

// A folder of entries and the longest side its entries are made at.
struct EntryFolder {
  const char* name;
  int side;
};
// The folder whose entries hold a picture of `side` pixels on its longer side unreduced:
// normal/ up to 128, large/ above it. large/ is the largest kept, also for more than 256.
EntryFolder entryFolderFor(int side);

// Text keys of an entry as read from its PNG (absent keys stay empty optionals).
struct EntryKeys {
  std::optional<std::string> uri;       // Thumb::URI
  std::optional<std::string> mtime;     // Thumb::MTime
  std::optional<std::string> size;      // Thumb::Size
  std::optional<std::string> software;  // Software
};

// True when the entry stands for the file: its URI is `uri`, its MTime is the stamp's
// seconds as a plain decimal integer, and its Size, when present, the stamp's size.
bool entryMatches(const EntryKeys& keys, const std::string& uri, const FileStamp& stamp);

// True when `path` is `folder` or lies below it, compared after "." / ".." / "//" are
// folded; both are also compared with links resolved where they exist.
bool pathInsideFolder(const std::string& path, const std::string& folder);

// The PNG file `png` with one tEXt chunk per key/value inserted right after its header
// chunk, where every reader of the cache looks first. Keys and values are Latin-1 text (the
// URI is ASCII after encoding). Empty when `png` does not start with a PNG signature and IHDR.
std::string pngWithText(const std::string& png,
                        const std::vector<std::pair<std::string, std::string>>& text);

// Creates `folder` and any missing folder above it, each new one with mode 0700. True when
// `folder` exists as a folder afterwards.
bool makePrivateFolders(const std::string& folder);

// Writes `bytes` as the file `path` (mode 0600) through a hidden temporary file in the same
// folder renamed over `path`, so readers see the old file or the whole new one; on any
// failure the temporary file is removed and false returned. No fsync: a cache entry damaged
// by a crash is read as invalid and written again.
bool writeEntryFile(const std::string& path, const std::string& bytes);

// How old a hidden temporary file of writeEntryFile must be before it counts as left behind by
// a program killed while writing; a younger one may still be in the middle of its write.
constexpr long long kStaleTemporaryAgeSeconds = 24 * 60 * 60;

// Removes from `folder` the hidden temporary files (".<name>.tmp", regular files only) last
// changed more than `maxAgeSeconds` before `nowSeconds`. Everything else stays. Returns how many
// were removed.
int removeStaleTemporaries(const std::string& folder, long long nowSeconds,
                           long long maxAgeSeconds);

}  // namespace zol
