#pragma once
// Files are written to a temporary name in the target folder and renamed into place when
// complete, so a failed write never leaves a truncated file nor destroys an older one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/error_text.h"

namespace zol {

// The folder part of `path`: "." for a bare name, "/" for a name in the root folder.
std::string folderOf(const std::string& path);

// Creates ".<name>.<random>.tmp" beside `path` for writing, exclusively and without following a
// link, with `mode` (before the umask). Returns the descriptor and sets `tempPath`; -1 with errno
// set when it cannot be made. Safe to call from several threads at once.
int createHiddenTemporary(const std::string& path, unsigned mode, std::string& tempPath);

// What commit() does when a file of the name is already there.
enum class FileWriteMode {
  Replace,    // the file is replaced (through a link: the file it names)
  CreateNew,  // nothing is replaced: commit() throws FileExistsError
};

// Thrown by commit() in FileWriteMode::CreateNew when the name is taken.
class FileExistsError : public UserError {
 public:
  using UserError::UserError;
};

// A file that appears whole or not at all. Writes into ".<name>.<random>.tmp" beside `path` and
// on commit() gives it the name `path`, whole: replacing a file of that name or, in CreateNew mode, never (the name is taken in one
// step with the rename, so a file made meanwhile by someone else is not lost either). When
// `path` is a link and the mode is Replace, the file it names is replaced and the link kept.
// Errors throw UserError (base/error_text.h) with the path and the system's reason; the
// destructor removes an uncommitted file.
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& path, FileWriteMode mode = FileWriteMode::Replace);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::FILE* stream() { return file_; }  // for writers that take a FILE*
  void write(const void* data, std::size_t size);
  void finish();  // flush, fsync, close (once): the content is on the disk under the hidden name
  void commit();  // finish, then put the file in place (rename); throws on any failure
  // A new file (FileWriteMode::CreateNew) not yet in place gets the name `path` instead, in
  // the same folder: after commit() found its name taken.
  void retarget(const std::string& path);

  const std::string& path() const { return path_; }

 private:
  [[noreturn]] void fail(FileStep step, int err);
  void openTemporary(bool keepOldMode);  // the old file's mode, when there is one
  bool placeWithoutReplacing();          // false when the name is taken
  std::string path_;                     // as given, for messages
  std::string target_;                   // the file really replaced (a link resolved)
  FileWriteMode mode_;
  std::string tempPath_;
  std::FILE* file_ = nullptr;
  bool closed_ = false;
  bool committed_ = false;
};

// The whole buffer as the new content of `path`.
void writeFileReplacing(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace zol
