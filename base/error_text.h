#pragma once
// The texts of the error box: a Japanese statement, the file it concerns and the reason,
// one per line, e.g.
//   ファイルを作成できません。
//   /home/u/Documents/Zol ScreenShot Files/20261215-101010.jpg
//   理由: そのようなファイルやディレクトリはありません
// The system's reasons come from the C library in the language of the program's locale
// (LC_MESSAGES), always as UTF-8.

#include <stdexcept>
#include <string>

namespace zol {

// What was being done with the file when it failed.
enum class FileStep { Create, Write, Replace, Read };

// The C library's text for the error number `err` under the current LC_MESSAGES locale,
// converted to UTF-8 from the locale's character set. glibc translates it only when that
// locale is installed and has its message catalogue; otherwise the English text comes.
std::string systemReason(int err);

// The reason `text` given by the C library for `err` in the character set `codeset`, as
// UTF-8. A text that is not valid in that character set, or a character set that cannot be
// converted, gives the C library's English text for `err` instead (never garbage).
std::string reasonInUtf8(int err, const std::string& text, const char* codeset);

// Statement, then the path and the reason on lines of their own; an empty path or reason
// leaves its line out.
std::string errorText(const std::string& statement, const std::string& path,
                      const std::string& reason);

// The message for a failed file step with the system's error number. A full disk (or quota)
// and, when creating, a missing folder get statements of their own.
std::string fileErrorText(FileStep step, const std::string& path, int err);

// The same for a failure that has no error number; `reason` is said as given.
std::string fileErrorText(FileStep step, const std::string& path, const std::string& reason);

// An error whose text is already worded for the user (one of the texts above).
class UserError : public std::runtime_error {
 public:
  explicit UserError(const std::string& text) : std::runtime_error(text) {}
};

// Reasons and statements the program says itself.
namespace error_texts {
inline constexpr const char* kCannotCreate = "ファイルを作成できません。";
inline constexpr const char* kCannotWrite = "ファイルに書き込めません。";
inline constexpr const char* kCannotReplace = "ファイルを置き換えられません。";
inline constexpr const char* kCannotRead = "画像を読み込めません。";
inline constexpr const char* kDiskFull = "ディスクの空き容量が足りないため保存できません。";
inline constexpr const char* kFolderMissing = "保存先のフォルダがありません。";
inline constexpr const char* kJpegFailed = "JPEG 画像を作成できません。";
inline constexpr const char* kPdfFailed = "PDF ファイルを作成できません。";
inline constexpr const char* kNoWriter = "この種類のファイルには保存できません。";
inline constexpr const char* kCannotOpenFolder = "保存先フォルダを開けません。";
inline constexpr const char* kNoFolderOpener =
    "フォルダを開くプログラム xdg-open がありません（xdg-utils "
    "パッケージをインストールしてください）";
inline constexpr const char* kCannotPrint = "印刷できません。";
inline constexpr const char* kPrintJobFailed = "印刷ジョブが失敗しました。";
inline constexpr const char* kPrinterLinePrefix = "プリンタ: ";
inline constexpr const char* kQueueNotAccepting = "プリンタがジョブを受け付けていません";
inline constexpr const char* kSpoolerTookNoJob = "スプーラーがジョブを受け取りませんでした";
inline constexpr const char* kSpoolerEndedJob = "スプーラーがジョブを中止しました";
inline constexpr const char* kPrinterStopped = "プリンタが停止しています";
inline constexpr const char* kReasonPrefix = "理由: ";
inline constexpr const char* kNotRegularFile = "通常のファイルではありません";
inline constexpr const char* kFileTooLarge = "ファイルが大きすぎます";
inline constexpr const char* kPictureTooLarge = "画像が大きすぎます";
inline constexpr const char* kUnsupportedColours = "この色の形式には対応していません";
inline constexpr const char* kBitmapDamaged = "ビットマップが壊れているか、途中で切れています";
inline constexpr const char* kNoDecoder = "この拡張子の画像には対応していません";
inline constexpr const char* kGifDamaged = "GIF 画像を読み取れません";
inline constexpr const char* kKnownUndecodable =
    "以前に読み取れなかった画像で、その後変更されていません";
inline constexpr const char* kPictureDamaged =
    "画像が壊れています（ファイルにないデータを指しています）";
inline constexpr const char* kNothingDecoded = "画像を読み取れません";
}  // namespace error_texts

}  // namespace zol
