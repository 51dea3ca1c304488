#include "base/file_write.h"

#include "base/error_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace zol {
namespace {

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path) : path_(path), target_(path) {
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
  // Hidden temporary name in the same folder, so the rename stays on one file system and
  // folder listings (the viewer) skip it.
  std::random_device rd;
  std::mt19937 gen(rd());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(gen()));
    std::string candidate = folderOf(target_) + "/." + baseOf(target_) + "." + suffix + ".tmp";
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      fail(FileStep::Create, errno);
    }
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);  // keep the old file's mode
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
      const int err = errno;
      ::close(fd);
      ::unlink(candidate.c_str());
      fail(FileStep::Create, err);
    }
    tempPath_ = std::move(candidate);
    return;
  }
  fail(FileStep::Create, EEXIST);
}

ReplacingFile::~ReplacingFile() {
  if (committed_) return;
  if (file_) std::fclose(file_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void ReplacingFile::write(const void* data, std::size_t size) {
  if (size == 0) return;
  if (std::fwrite(data, 1, size, file_) != size) fail(FileStep::Write, errno);
}

void ReplacingFile::commit() {
  if (std::fflush(file_) != 0) fail(FileStep::Write, errno);
  if (::fsync(::fileno(file_)) != 0 && errno != EINVAL) fail(FileStep::Write, errno);
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) fail(FileStep::Write, errno);
  if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) fail(FileStep::Replace, errno);
  committed_ = true;
}

void ReplacingFile::fail(FileStep step, int err) {
  throw UserError(fileErrorText(step, path_, err));
}

void writeFileReplacing(const std::string& path, const std::uint8_t* data, std::size_t size) {
  ReplacingFile file(path);
  file.write(data, size);
  file.commit();
}

}  // namespace zol
