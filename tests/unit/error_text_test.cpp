// The error box texts: Japanese statements with the path and the system's reason, for the
// failures file writing really meets, and the reason in the language of LC_MESSAGES.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/error_text.h"
#include "base/file_write.h"
#include "test_support.h"

namespace zol {
namespace {

namespace et = error_texts;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string::npos ? nl : nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

bool validUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || i + static_cast<std::size_t>(n) >= s.size() + (n == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) >> 6) != 2) return false;
    i += static_cast<std::size_t>(n) + 1;
  }
  return true;
}

TEST(ErrorText, StatementPathAndReasonByStepAndErrorNumber) {
  struct Case {
    FileStep step;
    int err;
    const char* statement;
  };
  const Case cases[] = {
      {FileStep::Create, EACCES, et::kCannotCreate},
      {FileStep::Create, ENOENT, et::kFolderMissing},
      {FileStep::Create, ENOTDIR, et::kFolderMissing},
      {FileStep::Create, ENOSPC, et::kDiskFull},
      {FileStep::Create, EROFS, et::kCannotCreate},
      {FileStep::Write, EISDIR, et::kCannotWrite},
      {FileStep::Write, ENOSPC, et::kDiskFull},
      {FileStep::Write, EDQUOT, et::kDiskFull},
      {FileStep::Write, EIO, et::kCannotWrite},
      {FileStep::Write, ENOENT, et::kCannotWrite},  // only creating means a missing folder
      {FileStep::Replace, EXDEV, et::kCannotReplace},
      {FileStep::Replace, ENOSPC, et::kDiskFull},
      {FileStep::Read, ENOENT, et::kCannotRead},
      {FileStep::Read, EACCES, et::kCannotRead},
  };
  const std::string path = "/home/u/Documents/Zol ScreenShot Files/20261215-101010.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.step)) + " " + std::strerror(c.err));
    const auto l = lines(fileErrorText(c.step, path, c.err));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], c.statement);
    EXPECT_EQ(l[1], path);
    EXPECT_EQ(l[2], std::string(et::kReasonPrefix) + systemReason(c.err));
  }
}

TEST(ErrorText, EmptyPathOrReasonLeavesItsLineOut) {
  struct Case {
    const char* path;
    const char* reason;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"/a/b.pdf", "why", {et::kPdfFailed, "/a/b.pdf", std::string(et::kReasonPrefix) + "why"}},
      {"",
       "Empty JPEG image",
       {et::kPdfFailed, std::string(et::kReasonPrefix) + "Empty JPEG image"}},
      {"/a/b.pdf", "", {et::kPdfFailed, "/a/b.pdf"}},
      {"", "", {et::kPdfFailed}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lines(errorText(et::kPdfFailed, c.path, c.reason)), c.expected);
}

// Real failures of the atomic file writer, each with the statement the user reads.
TEST(ErrorText, FileWriterFailuresSayWhatHappened) {
  test::TempDir dir;
  test::writeFile(dir.file("readonly.jpg"), "old");
  ::chmod(dir.file("readonly.jpg").c_str(), 0444);
  ::mkdir(dir.file("folder.jpg").c_str(), 0755);
  test::writeFile(dir.file("plain"), "x");
  struct Case {
    std::string path;
    const char* statement;
    int err;
  };
  const Case cases[] = {
      {dir.file("missing/a.jpg"), et::kFolderMissing, ENOENT},
      {dir.file("plain/a.jpg"), et::kFolderMissing, ENOTDIR},
      {dir.file("readonly.jpg"), et::kCannotWrite, EACCES},
      {dir.file("folder.jpg"), et::kCannotWrite, EISDIR},
  };
  const std::uint8_t byte = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      writeFileReplacing(c.path, &byte, 1);
      ADD_FAILURE() << "no error";
    } catch (const UserError& e) {
      const auto l = lines(e.what());
      ASSERT_EQ(l.size(), 3u) << e.what();
      EXPECT_EQ(l[0], c.statement);
      EXPECT_EQ(l[1], c.path);
      EXPECT_EQ(l[2], std::string(et::kReasonPrefix) + systemReason(c.err));
    }
  }
}

// The reason follows LC_MESSAGES, as UTF-8 also under a locale of another character set.
// glibc translates only when the locale is installed and its catalogue is there: a locale
// this machine lacks is skipped, and the statement stays Japanese whatever the reason's language.
TEST(ErrorText, ReasonFollowsTheMessageLocale) {
  const std::string saved = std::setlocale(LC_MESSAGES, nullptr);
  const std::string savedCtype = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_MESSAGES, "C");
  std::setlocale(LC_CTYPE, "C");
  const std::string english = systemReason(ENOENT);
  EXPECT_EQ(english, "No such file or directory");
  int tried = 0;
  for (const char* name : {"ja_JP.UTF-8", "de_DE.UTF-8", "ja_JP.EUC-JP"}) {
    SCOPED_TRACE(name);
    if (!std::setlocale(LC_MESSAGES, name) || !std::setlocale(LC_CTYPE, name)) continue;
    const std::string lang = std::string(name).substr(0, 2);
    if (::access(("/usr/share/locale/" + lang + "/LC_MESSAGES/libc.mo").c_str(), R_OK) != 0)
      continue;
    ++tried;
    const std::string reason = systemReason(ENOENT);
    EXPECT_NE(reason, english);
    EXPECT_TRUE(validUtf8(reason)) << reason;
    const auto l = lines(fileErrorText(FileStep::Create, "/x/y.jpg", EACCES));
    EXPECT_EQ(l[0], et::kCannotCreate);
    EXPECT_TRUE(validUtf8(l[2])) << l[2];
  }
  std::setlocale(LC_MESSAGES, saved.c_str());
  std::setlocale(LC_CTYPE, savedCtype.c_str());
  if (tried == 0) GTEST_SKIP() << "no translated locale installed";
}

// A reason the C library gives in a character set that cannot be turned into UTF-8 (a text
// broken for it, a character set iconv does not know) is said in English, never as garbage.
TEST(ErrorText, ReasonThatCannotBeConvertedIsSaidInEnglish) {
  const std::string japanese = "そのようなファイルやディレクトリはありません";
  const std::string eucJp =
      "\xA4\xBD\xA4\xCE\xA4\xE8\xA4\xA6\xA4\xCA\xA5\xD5\xA5\xA1\xA5\xA4\xA5\xEB\xA4\xE4\xA5\xC7\xA5"
      "\xA3"
      "\xA5\xEC\xA5\xAF\xA5\xC8\xA5\xEA\xA4\xCF\xA4\xA2\xA4\xEA\xA4\xDE\xA4\xBB\xA4\xF3";
  const std::string english = "No such file or directory";
  struct Case {
    const char* what;
    std::string text;
    const char* codeset;
    std::string expected;
  };
  const Case cases[] = {
      {"ASCII in any character set", english, "NO-SUCH-CHARSET", english},
      {"EUC-JP converted", eucJp, "EUC-JP", japanese},
      {"UTF-8 as it is", japanese, "UTF-8", japanese},
      {"EUC-JP cut inside a character", eucJp.substr(0, eucJp.size() - 1), "EUC-JP", english},
      {"bytes EUC-JP has no character for", "\xA4\xBD\xFF\xFF", "EUC-JP", english},
      {"a character set iconv does not know", eucJp, "NO-SUCH-CHARSET", english},
      {"no character set at all", eucJp, nullptr, english},
      {"UTF-8 cut inside a character", japanese.substr(0, japanese.size() - 1), "UTF-8", english},
      {"EUC-JP bytes claimed to be UTF-8", eucJp, "UTF-8", english},
  };
  // The English text also while the program's messages are in another language.
  const std::string saved = std::setlocale(LC_MESSAGES, nullptr);
  for (const char* messages : {"C", "ja_JP.UTF-8", "ja_JP.EUC-JP"}) {
    if (!std::setlocale(LC_MESSAGES, messages)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(messages) + ": " + c.what);
      const std::string reason = reasonInUtf8(ENOENT, c.text, c.codeset);
      EXPECT_EQ(reason, c.expected);
      EXPECT_TRUE(validUtf8(reason));
    }
  }
  std::setlocale(LC_MESSAGES, saved.c_str());
}

}  // namespace
}  // namespace zol
