#include "viewer/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error_text.h"

namespace zol {

bool directoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool regularFileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

int openRegularFd(const std::string& path, std::string& error, off_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = fileErrorText(FileStep::Read, path, errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = fileErrorText(FileStep::Read, path, error_texts::kNotRegularFile);
    ::close(fd);
    return -1;
  }
  // Reads of a regular file never block; clear the flag for the stdio users anyway.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size) *size = st.st_size;
  return fd;
}

}  // namespace

std::FILE* openRegularFile(const std::string& path, std::string& error) {
  const int fd = openRegularFd(path, error, nullptr);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    error = fileErrorText(FileStep::Read, path, errno);
    ::close(fd);
  }
  return f;
}

bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                     std::string& error) {
  off_t size = 0;
  const int fd = openRegularFd(path, error, &size);
  if (fd < 0) return false;
  if (size < 0 || static_cast<unsigned long long>(size) > maxBytes) {
    error = fileErrorText(FileStep::Read, path, error_texts::kFileTooLarge);
    ::close(fd);
    return false;
  }
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = fileErrorText(FileStep::Read, path, errno);
      ::close(fd);
      return false;
    }
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      error = fileErrorText(FileStep::Read, path, error_texts::kFileTooLarge);
      ::close(fd);
      return false;
    }
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace zol
