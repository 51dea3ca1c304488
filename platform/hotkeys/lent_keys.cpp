/*
 * Turns a LentKeys into lines of text and back, and keeps that text on disk. Writing goes through
 * lentKeysText() and a temporary file, reading through parseLentKeys(). Both directions must agree
 * on the flag words, on the five tab-separated fields of a lent line and on the escaping.
 */
#include "platform/hotkeys/lent_keys.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zol {
namespace {

// A field with tabs, line ends and backslashes escaped.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// Undoes escaped() in one pass from the left, so an escaped backslash followed by a t comes back
// as those two characters, not as a tab. A lone backslash at the end is kept.
std::string unescaped(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
  }
  return out;
}

// Empty fields are kept, so a lent line whose before value is empty still has five.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

}  // namespace

std::string lentKeysText(const LentKeys& keys) {
  std::string text;
  if (keys.handedOver) text += "handed-over\n";
  if (keys.freeAgreed) text += "free-agreed\n";
  if (keys.heldNoteShown) text += "held-note-shown\n";
  for (const LentSetting& s : keys.lent)
    text += "lent\t" + escaped(s.schema) + "\t" + escaped(s.key) + "\t" + escaped(s.before) + "\t" +
            escaped(s.after) + "\n";
  return text;
}

LentKeys parseLentKeys(const std::string& text) {
  LentKeys keys;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "handed-over") {
      keys.handedOver = true;
    } else if (line == "free-agreed") {
      keys.freeAgreed = true;
    } else if (line == "held-note-shown") {
      keys.heldNoteShown = true;
    } else {
      // Split first, unescape after: at this point a raw tab can only be a separator.
      const std::vector<std::string> f = fields(line);
      if (f.size() == 5 && f[0] == "lent")
        keys.lent.push_back({unescaped(f[1]), unescaped(f[2]), unescaped(f[3]), unescaped(f[4])});
    }
  }
  return keys;
}

LentKeys readLentKeys(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parseLentKeys(text.str());
}

bool writeLentKeys(const std::string& path, const LentKeys& keys) {
  const std::string hidden = path + ".new";
  {
    std::ofstream out(hidden, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << lentKeysText(keys);
    // Closing flushes the buffer, so a write error shows up here, before the rename replaces the
    // previous file.
    out.close();
    if (!out) {
      std::remove(hidden.c_str());
      return false;
    }
  }
  if (std::rename(hidden.c_str(), path.c_str()) != 0) {
    std::remove(hidden.c_str());
    return false;
  }
  return true;
}

}  // namespace zol
