#pragma once
// An INI ("profile") file read and updated the way the Windows profile functions do it:
// section and key names compared without regard to ASCII case, spaces around names and values
// ignored, a value in matching quotes read without them, values cut at 2047 characters,
// a UTF-8 byte-order mark skipped. Updates touch only the keys written: other sections, other
// keys, comments and lines without "=" stay exactly as they are, line ends included.

#include <optional>
#include <string>
#include <vector>

namespace zol {

class ProfileFile {
 public:
  static constexpr std::size_t kMaxValueLength = 2047;

  ProfileFile() = default;
  // Parses the text of a file.
  explicit ProfileFile(const std::string& text);

  // Loads `path`; nullopt when it does not exist or cannot be read.
  static std::optional<ProfileFile> load(const std::string& path);

  // The value of the first matching key in the first matching section, or nullopt.
  std::optional<std::string> read(const std::string& section, const std::string& key) const;

  // Replaces the key's value where it stands; a new key goes after the last key line of its
  // section, a new section at the end of the file. A value with spaces at either end, or one
  // that is itself in matching quotes, is written in double quotes so that it reads back as
  // it was given. The value must not hold a line break.
  void write(const std::string& section, const std::string& key, const std::string& value);

  // The file's text as it would be written.
  std::string text() const;

  // Writes text() over `path` all at once (temporary file in the same folder, renamed into
  // place). False, with the old file untouched, when it is read-only or the folder is not writable.
  bool save(const std::string& path) const;

 private:
  struct Line {
    std::string raw;  // without the line end
    std::string end;  // "\n", "\r\n", or empty for a last line without one
  };
  std::vector<Line> lines_;
  std::string eol_ = "\n";  // for new lines: the first line's end
  bool bom_ = false;
};

// Integer reading of a profile value: decimal, or hexadecimal when longer than two characters
// and starting with "0x"/"0X" (up to 0xFFFFFFFF, read as a signed 32-bit value). Anything else,
// empty or out of the 32-bit range included, is nullopt.
std::optional<long> parseProfileInt(const std::string& text);

}  // namespace zol
