#include "base/file_write.h"

#include "base/error_text.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

namespace zol {
namespace {

std::string baseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Distinct temporary names across threads and processes without a shared generator.
std::uint64_t randomSuffix() {
  thread_local std::mt19937_64 gen([] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
           std::hash<std::thread::id>()(std::this_thread::get_id());
  }());
  return gen();
}

}  // namespace

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int createHiddenTemporary(const std::string& path, unsigned mode, std::string& tempPath) {
  // Hidden and in the same folder, so a rename stays on one file system and folder listings
  // (the viewer) skip it.
  const std::string prefix = folderOf(path) + "/." + baseOf(path) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%016llx",
                  static_cast<unsigned long long>(randomSuffix()));
    std::string candidate = prefix + suffix + ".tmp";
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(mode));
    if (fd >= 0) {
      tempPath = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

AtomicFile::AtomicFile(const std::string& path, FileWriteMode mode)
    : path_(path), target_(path), mode_(mode) {
  if (mode_ == FileWriteMode::CreateNew) {
    openTemporary(false);  // whatever has the name now is never looked at nor touched
    return;
  }
  // A link is written through: the file it names gets the new content and the link stays.
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target_ = resolved;
      std::free(resolved);
    }
  }
  // An existing file is replaced only when it is writable; a file without any write permission
  // bit counts as read-only for root too.
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) fail(FileStep::Write, EISDIR);
    if (::access(target_.c_str(), W_OK) != 0) fail(FileStep::Write, errno);
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) fail(FileStep::Write, EACCES);
  }
  openTemporary(true);
}

void AtomicFile::openTemporary(bool keepOldMode) {
  std::string candidate;
  const int fd = createHiddenTemporary(target_, 0666, candidate);
  if (fd < 0) fail(FileStep::Create, errno);
  struct stat old {};
  if (keepOldMode && ::stat(target_.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int err = errno;
    ::close(fd);
    ::unlink(candidate.c_str());
    fail(FileStep::Create, err);
  }
  tempPath_ = std::move(candidate);
}

AtomicFile::~AtomicFile() {
  if (committed_) return;
  if (file_ && !closed_) std::fclose(file_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void AtomicFile::write(const void* data, std::size_t size) {
  if (size == 0) return;
  if (std::fwrite(data, 1, size, file_) != size) fail(FileStep::Write, errno);
}

void AtomicFile::finish() {
  if (closed_) return;
  if (std::fflush(file_) != 0) fail(FileStep::Write, errno);
  if (::fsync(::fileno(file_)) != 0 && errno != EINVAL) fail(FileStep::Write, errno);
  const int closed = std::fclose(file_);
  closed_ = true;
  if (closed != 0) fail(FileStep::Write, errno);
}

void AtomicFile::retarget(const std::string& path) {
  if (mode_ != FileWriteMode::CreateNew || committed_)
    throw std::logic_error("only a new file not yet in place");
  path_ = path;
  target_ = path;
}

void AtomicFile::commit() {
  finish();
  if (mode_ == FileWriteMode::CreateNew) {
    if (!placeWithoutReplacing())
      throw FileExistsError(fileErrorText(FileStep::Create, path_, EEXIST));
  } else if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    fail(FileStep::Replace, errno);
  }
  committed_ = true;
}

bool AtomicFile::placeWithoutReplacing() {
  // The rename that refuses to replace; file systems without it get a hard link, which fails
  // on an existing name just the same.
  if (::renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) fail(FileStep::Create, errno);
  if (::link(tempPath_.c_str(), target_.c_str()) == 0) {
    ::unlink(tempPath_.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) fail(FileStep::Create, errno);
  // Neither (some network and FAT file systems): the name is taken by an empty file made
  // exclusively, then the complete file replaces it.
  const int fd =
      ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    fail(FileStep::Create, errno);
  }
  ::close(fd);
  if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(target_.c_str());
    fail(FileStep::Create, err);
  }
  return true;
}

void AtomicFile::fail(FileStep step, int err) { throw UserError(fileErrorText(step, path_, err)); }

void writeFileReplacing(const std::string& path, const std::uint8_t* data, std::size_t size) {
  AtomicFile file(path);
  file.write(data, size);
  file.commit();
}

}  // namespace zol
