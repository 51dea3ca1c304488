#pragma once
// Files are written to a temporary name in the target folder and renamed into place when
// complete, so a failed write never leaves a truncated file nor destroys an older one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zol {

// Writes into "<path>.<random>.tmp" and renames it over `path` on commit(). Errors throw
// std::runtime_error with the path and the reason; the destructor removes an uncommitted file.
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::string& path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  std::FILE* stream() { return file_; }  // for writers that take a FILE*
  void write(const void* data, std::size_t size);
  void commit();  // flush, fsync, close, rename; throws on any failure

  const std::string& path() const { return path_; }

 private:
  [[noreturn]] void fail(const std::string& what, int err);
  std::string path_;
  std::string tempPath_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

// The whole buffer as the new content of `path`.
void writeFileReplacing(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace zol
