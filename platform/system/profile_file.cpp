/*
 * Parses INI text into a list of raw lines with their own line ends, so that lookups and updates
 * work on the lines and joining them again gives back the untouched ones unchanged. Reading and
 * writing go through the same helpers for headers, key splitting and name comparison, and so agree
 * on which section and key a name means. An update changes the list in memory only; the disk is
 * written when the object is saved. The integer parser stands apart and works on a value that was
 * already read.
 */
#include "platform/system/profile_file.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include "base/file_write.h"

namespace zol {
namespace {

// A line feed is not in the set: the parser splits at it, so no parsed line holds one. For
// parseProfileInt it means that "5\n" is not an integer.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Bytes above 0x7F pass unchanged, so UTF-8 names match only when their non-ASCII letters are the
// same.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string> sectionOf(const std::string& raw) {
  const std::string t = trim(raw);
  if (t.empty() || t[0] != '[') return std::nullopt;
  const auto close = t.find(']');
  // A header without its closing bracket still starts a section: "[Main" is "Main".
  if (close == std::string::npos) return trim(t.substr(1));
  // The first "]" ends the name and the rest of the line is ignored: "[ Main ] x]" is "Main".
  return trim(t.substr(1, close - 1));
}

// Key and raw value of a "key = value" line.
bool splitKey(const std::string& raw, std::string& key, std::string& value) {
  // The first "=" splits, so a value may hold more of them: "a = b=c" gives "a" and "b=c".
  const auto eq = raw.find('=');
  if (eq == std::string::npos) return false;
  key = trim(raw.substr(0, eq));
  value = trim(raw.substr(eq + 1));
  return true;
}

// Cuts a UTF-8 text after `max` characters, never inside a character.
std::string cutCharacters(const std::string& s, std::size_t max) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character; any other byte starts one. With max 2,
    // "aéb" has starts at 0, 1 and 3, and is cut at 3, keeping both bytes of "é".
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == max) return s.substr(0, i);
      ++chars;
    }
  }
  return s;
}

}  // namespace

ProfileFile::ProfileFile(const std::string& input) {
  std::string text = input;
  // The mark has to come off before the split, or a header on the first line would not begin with
  // "[". text() puts it back.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bom_ = true;
    text.erase(0, 3);
  }
  const auto firstLf = text.find('\n');
  if (firstLf != std::string::npos && firstLf > 0 && text[firstLf - 1] == '\r') eol_ = "\r\n";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lf = text.find('\n', pos);
    if (lf == std::string::npos) {
      // Reached only when the text does not end in a line feed; a text that does gets no extra
      // empty line.
      lines_.push_back({text.substr(pos), ""});
      break;
    }
    std::string raw = text.substr(pos, lf - pos);
    std::string end = "\n";
    if (!raw.empty() && raw.back() == '\r') {
      raw.pop_back();
      end = "\r\n";
    }
    lines_.push_back({raw, end});
    pos = lf + 1;
  }
}

std::optional<ProfileFile> ProfileFile::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ProfileFile(buf.str());
}

std::optional<std::string> ProfileFile::read(const std::string& section,
                                             const std::string& key) const {
  bool inSection = false;
  bool sectionSeen = false;
  const std::string wantSection = trim(section), wantKey = trim(key);
  for (const auto& line : lines_) {
    if (auto name = sectionOf(line.raw)) {
      if (sectionSeen && inSection) break;  // only the first section of that name counts
      inSection = equalNoCase(*name, wantSection);
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    std::string k, v;
    if (!splitKey(line.raw, k, v) || !equalNoCase(k, wantKey)) continue;
    // The length test keeps a value that is one lone quote from matching itself as a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    // The cut comes after the quotes are off, so they do not count towards the limit.
    return cutCharacters(v, kMaxValueLength);
  }
  return std::nullopt;
}

void ProfileFile::write(const std::string& section, const std::string& key,
                        const std::string& value) {
  const std::string wantSection = trim(section), wantKey = trim(key);
  // Reading trims spaces and takes off one pair of matching quotes: quote what would lose either.
  const bool quote =
      !value.empty() && (isSpace(value.front()) || isSpace(value.back()) ||
                         (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                          value.back() == value.front()));
  const std::string newLine = wantKey + "=" + (quote ? "\"" + value + "\"" : value);
  // The line count stands for "section not found".
  std::size_t sectionLine = lines_.size();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = sectionOf(lines_[i].raw); name && equalNoCase(*name, wantSection)) {
      sectionLine = i;
      break;
    }
  }
  if (sectionLine == lines_.size()) {
    lines_.push_back({"[" + wantSection + "]", eol_});
    lines_.push_back({newLine, eol_});
    return;
  }
  // Starting at the header puts the first key of an empty section right below it. Blank lines that
  // follow the last key stay below the new one.
  std::size_t lastKeyLine = sectionLine;
  for (std::size_t i = sectionLine + 1; i < lines_.size(); ++i) {
    if (sectionOf(lines_[i].raw)) break;
    std::string k, v;
    if (!splitKey(lines_[i].raw, k, v)) continue;
    if (equalNoCase(k, wantKey)) {
      // Only the raw text changes; the line keeps its own end, which may differ from eol_.
      lines_[i].raw = newLine;
      return;
    }
    lastKeyLine = i;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastKeyLine + 1), Line{newLine, eol_});
}

std::string ProfileFile::text() const {
  std::string out = bom_ ? "\xEF\xBB\xBF" : "";
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i].raw;
    // A last line without a line end gets one when lines come after it.
    out += lines_[i].end.empty() && i + 1 < lines_.size() ? eol_ : lines_[i].end;
  }
  return out;
}

bool ProfileFile::save(const std::string& path) const {
  try {
    const std::string t = text();
    writeFileReplacing(path, reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<long> parseProfileInt(const std::string& input) {
  const std::string t = trim(input);
  if (t.empty()) return std::nullopt;
  std::uint64_t acc = 0;
  bool negative = false;
  std::size_t i = 0;
  int base = 10;
  // A sign is not taken before the prefix: "-0x10" goes on as decimal and fails at the "x".
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (t[0] == '-' || t[0] == '+') {
    negative = t[0] == '-';
    i = 1;
  }
  if (i == t.size()) return std::nullopt;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    acc = acc * static_cast<unsigned>(base) + d;
    // Testing after each digit also bounds the sum: at most 0xFFFFFFFF goes into the next step,
    // and that times 16 plus 15 fits in 64 bits.
    if (acc > 0xFFFFFFFFull) return std::nullopt;  // out of range reads as "not an integer"
  }
  // The bits are taken as they are: 0xFFFFFFFF reads as -1, 0x80000000 as -2147483648.
  if (base == 16)
    return static_cast<long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(acc)));
  // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
  if (negative ? acc > 2147483648ull : acc > 2147483647ull) return std::nullopt;
  return negative ? -static_cast<long>(acc) : static_cast<long>(acc);
}

}  // namespace zol
