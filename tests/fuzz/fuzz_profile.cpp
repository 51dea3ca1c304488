// INI text through ProfileFile: every key of the text is read, some keys are then written
// (keys of the text, the program's own keys, a new key and a new section) and the result is
// checked: what was written reads back the same, every key not written reads as before, and
// every line not written is still there byte for byte.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/system/profile_file.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The text split after every line feed; each piece keeps its line end.
std::vector<std::string> pieces(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lf = text.find('\n', pos);
    const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    out.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

std::string withoutEnd(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

// Section name of a "[name]" line (as the profile rules read it).
bool sectionLine(const std::string& line, std::string& name) {
  const std::string t = trim(line);
  if (t.empty() || t[0] != '[') return false;
  const auto close = t.find(']');
  name = trim(close == std::string::npos ? t.substr(1) : t.substr(1, close - 1));
  return true;
}

bool keyLine(const std::string& line, std::string& key) {
  std::string ignored;
  if (sectionLine(line, ignored)) return false;
  const auto eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = trim(line.substr(0, eq));
  return true;
}

struct Pair {
  std::string section, key;
};

using Id = std::pair<std::string, std::string>;  // lower-case section and key

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zol::ProfileFile original(text);
  FUZZ_CHECK(original.text() == text, "an unchanged file is written back as it was read");

  const bool bom = text.compare(0, 3, kBom) == 0;
  const std::vector<std::string> before = pieces(bom ? text.substr(3) : text);

  // Every key of every section is read.
  std::vector<Pair> pairs;
  std::string section;
  bool inSection = false, firstOfName = false;
  std::vector<std::string> sectionsSeen;
  for (const auto& p : before) {
    const std::string line = withoutEnd(p);
    std::string name, key;
    if (sectionLine(line, name)) {
      section = name;
      inSection = true;
      // Only the first section of a name counts when reading.
      firstOfName =
          std::find(sectionsSeen.begin(), sectionsSeen.end(), lower(name)) == sectionsSeen.end();
      sectionsSeen.push_back(lower(name));
    } else if (inSection && keyLine(line, key)) {
      pairs.push_back({section, key});
      const auto v = original.read(section, key);
      FUZZ_CHECK(v.has_value() || !firstOfName, "a key line of a section is found: " + key);
      if (!v) continue;
      FUZZ_CHECK(v->size() <= 4 * zol::ProfileFile::kMaxValueLength, "value length");
      (void)zol::parseProfileInt(*v);
    }
  }

  // Values to write: pieces of the input without line breaks.
  auto valueAt = [&](std::size_t seed) {
    std::string v;
    for (std::size_t i = 0; i < 40 && size > 0; ++i) {
      const char c = static_cast<char>(data[(seed + i * 7) % size]);
      if (c == '\r' || c == '\n') continue;
      v += c;
    }
    return v.substr(0, seed % 41);
  };

  std::vector<std::pair<Pair, std::string>> writes;
  writes.push_back({{"zerid", "sall"}, std::to_string(static_cast<int>(size) - 7)});
  writes.push_back({{"zerid", "filekind"}, "2"});
  for (std::size_t i = 0; i < pairs.size() && i < 4; ++i) {
    const Pair& target = pairs[(i * 31 + size) % pairs.size()];
    writes.push_back({target, valueAt(i * 13 + 1)});
  }
  if (!pairs.empty()) writes.push_back({{pairs.front().section, "zol new key"}, valueAt(3)});
  writes.push_back({{"zol new section", "k"}, valueAt(5)});

  zol::ProfileFile ini(text);
  std::map<Id, std::string> written;
  for (const auto& [where, value] : writes) {
    ini.write(where.section, where.key, value);
    written[{lower(where.section), lower(where.key)}] = value;
  }
  const std::string after = ini.text();
  const zol::ProfileFile back(after);
  for (const auto& [where, value] : writes) {
    const auto v = back.read(where.section, where.key);
    const std::string& want = written[{lower(where.section), lower(where.key)}];
    FUZZ_CHECK(v.has_value() && *v == want, "[" + where.section + "] " + where.key +
                                                " reads back '" + want + "', got '" +
                                                (v ? *v : std::string("<none>")) + "'");
  }
  for (const auto& p : pairs) {
    if (written.count({lower(p.section), lower(p.key)})) continue;
    FUZZ_CHECK(back.read(p.section, p.key) == original.read(p.section, p.key),
               "key not written keeps its value: " + p.key);
  }

  // Line by line: the old lines in order, with only written key lines and new section
  // headers replacing or joining them.
  FUZZ_CHECK((after.compare(0, 3, kBom) == 0) == bom, "byte-order mark kept");
  const std::vector<std::string> now = pieces(bom ? after.substr(3) : after);
  auto isWrittenKey = [&](const std::string& piece) {
    std::string key;
    if (!keyLine(withoutEnd(piece), key)) return false;
    for (const auto& w : writes)
      if (lower(trim(w.first.key)) == lower(key)) return true;
    return false;
  };
  auto isWrittenSection = [&](const std::string& piece) {
    std::string name;
    if (!sectionLine(withoutEnd(piece), name)) return false;
    for (const auto& w : writes)
      if (lower(trim(w.first.section)) == lower(name)) return true;
    return false;
  };
  auto same = [&](std::size_t i, const std::string& n) {
    const std::string& o = before[i];
    if (o == n) return true;
    // The last line had no line end and lines were added after it.
    return i + 1 == before.size() && o.find('\n') == std::string::npos &&
           (n == o + "\n" || n == o + "\r\n");
  };
  std::size_t i = 0;
  for (std::size_t j = 0; j < now.size(); ++j) {
    if (i < before.size() && same(i, now[j])) {
      ++i;
      continue;
    }
    std::string newKey, oldKey;
    if (isWrittenKey(now[j])) {
      keyLine(withoutEnd(now[j]), newKey);
      if (i < before.size() && keyLine(withoutEnd(before[i]), oldKey) &&
          lower(oldKey) == lower(newKey))
        ++i;  // replaced in place
      continue;
    }
    FUZZ_CHECK(isWrittenSection(now[j]),
               "line " + std::to_string(j) + " is new or changed: '" + now[j] + "'");
  }
  FUZZ_CHECK(i == before.size(), "every old line is still there");
  return 0;
}
