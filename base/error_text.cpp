#include "base/error_text.h"

#include "base/utf8.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstring>

namespace zol {
namespace {

// strerror_r comes in two shapes (GNU: returns the text; POSIX: fills the buffer).
[[maybe_unused]] const char* pickText(const char* text, const char*) { return text; }
[[maybe_unused]] const char* pickText(int rc, const char* buffer) {
  return rc == 0 ? buffer : nullptr;
}

bool isAscii(const std::string& s) {
  for (const unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

bool isUtf8Codeset(const char* codeset) {
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The C library's English text for `err`, whatever the program's locale.
std::string englishReason(int err) {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const char* text = c ? ::strerror_l(err, c) : nullptr;
  if (text && *text) return text;
  return "error " + std::to_string(err);
}

// `text` in the character set `codeset` as UTF-8; empty when it cannot be converted.
std::string toUtf8(const std::string& text, const char* codeset) {
  iconv_t cd = ::iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* to = &out[0];
  std::size_t outLeft = out.size();
  const std::size_t rc = ::iconv(cd, &in, &inLeft, &to, &outLeft);
  ::iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return {};
  out.resize(out.size() - outLeft);
  return out;
}

const char* statementOf(FileStep step) {
  switch (step) {
    case FileStep::Create:
      return error_texts::kCannotCreate;
    case FileStep::Write:
      return error_texts::kCannotWrite;
    case FileStep::Replace:
      return error_texts::kCannotReplace;
    case FileStep::Read:
      return error_texts::kCannotRead;
  }
  return error_texts::kCannotWrite;
}

}  // namespace

std::string systemReason(int err) {
  const int saved = errno;
  char buffer[512];
  buffer[0] = '\0';
  const char* text = pickText(::strerror_r(err, buffer, sizeof buffer), buffer);
  std::string reason = text ? text : "";
  errno = saved;
  if (reason.empty()) return "error " + std::to_string(err);
  return reasonInUtf8(err, reason, ::nl_langinfo(CODESET));
}

std::string reasonInUtf8(int err, const std::string& text, const char* codeset) {
  if (isAscii(text)) return text;
  if (isUtf8Codeset(codeset)) return isUtf8(text) ? text : englishReason(err);
  std::string converted = codeset ? toUtf8(text, codeset) : std::string();
  // A text that cannot be converted is not shown as garbage: the English text says it instead.
  return converted.empty() ? englishReason(err) : converted;
}

std::string errorText(const std::string& statement, const std::string& path,
                      const std::string& reason) {
  std::string text = statement;
  if (!path.empty()) text += "\n" + path;
  if (!reason.empty()) text += std::string("\n") + error_texts::kReasonPrefix + reason;
  return text;
}

std::string fileErrorText(FileStep step, const std::string& path, int err) {
  const std::string reason = systemReason(err);
  if (err == ENOSPC || err == EDQUOT) return errorText(error_texts::kDiskFull, path, reason);
  if (step == FileStep::Create && (err == ENOENT || err == ENOTDIR))
    return errorText(error_texts::kFolderMissing, path, reason);
  return errorText(statementOf(step), path, reason);
}

std::string fileErrorText(FileStep step, const std::string& path, const std::string& reason) {
  return errorText(statementOf(step), path, reason);
}

}  // namespace zol
