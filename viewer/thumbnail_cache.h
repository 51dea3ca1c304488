#pragma once
// The shared desktop thumbnail cache ($XDG_CACHE_HOME/thumbnails). Every member is const and
// safe to call from several threads at once, also for the same file: entries are written to a
// temporary file beside them and renamed into place, so a reader sees either no entry or a
// whole one. Nothing here throws: a missing, unreadable or unwritable cache behaves as an
// empty cache that forgets what it is given. A file is known by the URI of its absolute path
// tidied as GLib's file objects hold it, so GTK file managers find the same entries; relative
// paths are not cached.

#include <QImage>
#include <optional>
#include <string>

#include "viewer/thumbnail_entry.h"

namespace zol {

class ThumbnailCache {
 public:
  // `cacheRoot` is the "thumbnails" folder itself; empty means no cache at all.
  explicit ThumbnailCache(std::string cacheRoot);
  // $XDG_CACHE_HOME/thumbnails, else ~/.cache/thumbnails.
  static ThumbnailCache fromEnvironment();

  const std::string& root() const { return root_; }

  // The picture of a valid entry for the file (normal/ first, then large/); its longest side
  // is at most 256. Only folders whose entries are made at `side` pixels or more are looked in
  // (normal/ 128, large/ 256; large/ also when `side` is more than 256). Nothing when there is
  // no valid entry or the file lies inside the cache.
  std::optional<QImage> find(const std::string& path, const FileStamp& stamp, int side = 0) const;
  // Writes the entry of the folder for `side` (entryFolderFor: normal/ up to 128, large/
  // above): `picture` reduced to that folder's longest side (never enlarged), with
  // Thumb::URI, Thumb::MTime, Thumb::Size and Software. `stamp` must be taken before the file
  // was read. Does nothing for files inside the cache or with a null picture.
  void store(const std::string& path, const FileStamp& stamp, const QImage& picture,
             int side = kNormalSize) const;

  // A failure entry of ours stands for the file: it could not be decoded as it is now.
  bool knownFailure(const std::string& path, const FileStamp& stamp) const;
  // Records that the file, as it is now, cannot be decoded.
  void recordFailure(const std::string& path, const FileStamp& stamp) const;

  // The path lies inside the cache folder itself (such files are never thumbnailed into it).
  bool covers(const std::string& path) const;

  // The Software value written into entries.
  static std::string software();

 private:
  std::string root_;
};

}  // namespace zol
