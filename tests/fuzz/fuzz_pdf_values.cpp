// Strings, texts, names and reals through the PDF value writers, read back by a small
// tokenizer that follows the PDF syntax (literal strings with their escapes, hexadecimal
// strings, names with #XX escapes, plain decimal numbers). Each value is written inside an
// array followed by a number, so it must also end where the syntax says it ends.
//
// Input: the first byte picks the kind, the rest is the value (UTF-8 text, raw UTF-16 code
// units, or the 8 bytes of a double).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "pdf/pdf_types.h"

using namespace zol::pdf;

namespace {

// ------------------------------------------------------------------ the tokenizer

struct Token {
  enum Kind { Literal, Hex, Name, Number, ArrayOpen, ArrayClose, End } kind = End;
  std::string bytes;  // strings and names
  std::string text;   // numbers as written
};

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}
bool isDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

class Tokenizer {
 public:
  explicit Tokenizer(std::string s) : s_(std::move(s)) {}

  Token next() {
    while (pos_ < s_.size() && isWhite(s_[pos_])) ++pos_;
    Token t;
    if (pos_ >= s_.size()) return t;
    const char c = s_[pos_++];
    if (c == '[') {
      t.kind = Token::ArrayOpen;
      return t;
    }
    if (c == ']') {
      t.kind = Token::ArrayClose;
      return t;
    }
    if (c == '(') {
      t.kind = Token::Literal;
      literal(t.bytes);
      return t;
    }
    if (c == '<') {
      t.kind = Token::Hex;
      hex(t.bytes);
      return t;
    }
    if (c == '/') {
      t.kind = Token::Name;
      name(t.bytes);
      return t;
    }
    FUZZ_CHECK(c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9'),
               "unexpected byte " + std::to_string(c));
    t.kind = Token::Number;
    t.text += c;
    while (pos_ < s_.size() && !isWhite(s_[pos_]) && !isDelimiter(s_[pos_])) t.text += s_[pos_++];
    return t;
  }

 private:
  void literal(std::string& out) {
    int depth = 1;
    while (true) {
      FUZZ_CHECK(pos_ < s_.size(), "literal string not closed");
      const char c = s_[pos_++];
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return;
      if (c == '\r') {  // an end of line in a literal reads as LF
        if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
        out += '\n';
        continue;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      FUZZ_CHECK(pos_ < s_.size(), "escape at the end");
      const char e = s_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case '(':
        case ')':
        case '\\':
          out += e;
          break;
        case '\r':
          if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
          break;
        case '\n':
          break;
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int k = 0; k < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++k)
              v = v * 8 + (s_[pos_++] - '0');
            out += static_cast<char>(v);
          } else {
            out += e;  // an unknown escape reads as the character
          }
      }
    }
  }
  void hex(std::string& out) {
    int high = -1;
    while (true) {
      FUZZ_CHECK(pos_ < s_.size(), "hexadecimal string not closed");
      const char c = s_[pos_++];
      if (c == '>') break;
      if (isWhite(c)) continue;
      const int d = hexDigit(c);
      FUZZ_CHECK(d >= 0, "not a hexadecimal digit");
      if (high < 0) {
        high = d;
        continue;
      }
      out += static_cast<char>(high * 16 + d);
      high = -1;
    }
    if (high >= 0) out += static_cast<char>(high * 16);
  }
  void name(std::string& out) {
    while (pos_ < s_.size() && !isWhite(s_[pos_]) && !isDelimiter(s_[pos_])) {
      const char c = s_[pos_++];
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x21 && static_cast<unsigned char>(c) <= 0x7E,
                 "a name holds only printable ASCII");
      if (c != '#') {
        out += c;
        continue;
      }
      FUZZ_CHECK(pos_ + 1 < s_.size() + 1 && pos_ + 2 <= s_.size(), "#XX in a name");
      const int hi = hexDigit(s_[pos_]), lo = hexDigit(s_[pos_ + 1]);
      FUZZ_CHECK(hi >= 0 && lo >= 0, "#XX in a name");
      out += static_cast<char>(hi * 16 + lo);
      pos_ += 2;
    }
  }
  std::string s_;
  std::size_t pos_ = 0;
};

std::u16string unitsOfBytes(const std::string& bytes) {
  std::u16string out;
  for (const char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

std::u16string unitsOfBigEndian(const std::string& bytes) {
  FUZZ_CHECK(bytes.size() % 2 == 0, "whole code units");
  std::u16string out;
  for (std::size_t i = 0; i < bytes.size(); i += 2)
    out += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                 static_cast<unsigned char>(bytes[i + 1]));
  return out;
}

bool wide(const std::u16string& s) {
  for (const char16_t c : s)
    if (c > 0xFF) return true;
  return false;
}

}  // namespace

// Every written form goes through an array, which owns what it is given.
static Token written(std::unique_ptr<TPdfObject> object) {
  TPdfArray array;
  array.AddItem(std::move(object));
  array.AddItem(std::make_unique<TPdfNumber>(7));
  TMemoryStream out;
  array.WriteToStream(out);
  Tokenizer tk(out.ToString());
  FUZZ_CHECK(tk.next().kind == Token::ArrayOpen, "array opens");
  const Token v = tk.next();
  const Token seven = tk.next();
  FUZZ_CHECK(seven.kind == Token::Number && seven.text == "7",
             "the value ends where the syntax says: " + out.ToString());
  FUZZ_CHECK(tk.next().kind == Token::ArrayClose && tk.next().kind == Token::End, "array closes");
  return v;
}

static void checkString(const std::u16string& value) {
  const Token t = written(std::make_unique<TPdfString>(value));
  if (wide(value)) {
    FUZZ_CHECK(t.kind == Token::Hex, "a wide string is hexadecimal");
    std::u16string want = value;
    for (char16_t& c : want)
      if (c == u'\\') c = 0x00A5;  // the backslash goes as the yen sign
    FUZZ_CHECK(unitsOfBigEndian(t.bytes) == want, "string reads back");
  } else {
    FUZZ_CHECK(t.kind == Token::Literal && unitsOfBytes(t.bytes) == value,
               "literal string reads back");
  }
}

// Plain decimal: optional minus, digits, optional point and digits; no exponent.
static double number(const Token& t) {
  FUZZ_CHECK(t.kind == Token::Number, "a number");
  const std::string& s = t.text;
  std::size_t i = s[0] == '-' ? 1 : 0;
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9')
      digits = true;
    else if (s[i] == '.' && !point)
      point = true;
    else
      FUZZ_CHECK(false, "not a plain decimal: " + s);
  }
  FUZZ_CHECK(digits, "a number has digits: " + s);
  return std::strtod(s.c_str(), nullptr);  // the C locale: the fuzzer never changes it
}

static void checkReal(double value) {
  const Token t = written(std::make_unique<TPdfReal>(value));
  const double back = number(t);
  if (!std::isfinite(value)) return;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  // (Next to the largest double, 15 digits may round past it: both then read as infinite.)
  FUZZ_CHECK(back == std::strtod(buf, nullptr),
             "real reads back to 15 digits: " + t.text + " for " + buf);
  // At most 15 significant digits, no trailing zeros after a point.
  if (t.text.find('.') != std::string::npos)
    FUZZ_CHECK(t.text.back() != '0' && t.text.back() != '.', "no trailing zeros: " + t.text);
  std::string digits;
  for (const char c : t.text)
    if (c >= '0' && c <= '9' && (c != '0' || !digits.empty())) digits += c;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  FUZZ_CHECK(digits.size() <= 15, "at most 15 significant digits: " + t.text);
  // Content-stream numbers are rounded to hundredths by adding one half and truncating toward
  // zero, which moves a negative number up by as much as one and a half hundredths.
  const std::string operand = FormatReal(value);
  const double rounded = number(Token{Token::Number, {}, operand});
  if (std::fabs(value) < 1e13)
    FUZZ_CHECK(std::fabs(rounded - value) <= (value < 0 ? 0.015 : 0.005) + 1e-12 * std::fabs(value),
               "operand " + operand + " for " + buf);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned kind = data[0] % 7;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(rest[i]) |
                                   (static_cast<unsigned char>(rest[i + 1]) << 8));

  // UTF-8 to the texts the objects hold: well-formed UTF-16 always, exact for valid UTF-8.
  const std::u16string fromUtf8 = Utf16(rest);
  for (std::size_t i = 0; i < fromUtf8.size(); ++i) {
    const char16_t c = fromUtf8[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      FUZZ_CHECK(i + 1 < fromUtf8.size() && fromUtf8[i + 1] >= 0xDC00 && fromUtf8[i + 1] <= 0xDFFF,
                 "a high surrogate is followed by a low one");
      ++i;
    } else {
      FUZZ_CHECK(c < 0xDC00 || c > 0xDFFF, "no lone low surrogate");
    }
  }

  switch (kind) {
    case 0:
      checkString(fromUtf8);
      break;
    case 1:
      checkString(units);
      break;
    case 2:
    case 3: {
      const std::u16string& value = kind == 2 ? fromUtf8 : units;
      const Token t = written(std::make_unique<TPdfText>(value));
      if (wide(value)) {
        FUZZ_CHECK(t.kind == Token::Hex && t.bytes.compare(0, 2, "\xFE\xFF") == 0,
                   "UTF-16BE text with its mark");
        FUZZ_CHECK(unitsOfBigEndian(t.bytes.substr(2)) == value, "text reads back");
      } else {
        FUZZ_CHECK(t.kind == Token::Literal && unitsOfBytes(t.bytes) == value,
                   "literal text reads back");
      }
      break;
    }
    case 4: {
      // Names are bytes: code units up to 0xFF (every name this system writes is ASCII).
      std::u16string value;
      for (const char c : rest) value += static_cast<char16_t>(static_cast<unsigned char>(c));
      const Token t = written(std::make_unique<TPdfName>(value));
      FUZZ_CHECK(t.kind == Token::Name && unitsOfBytes(t.bytes) == value, "name reads back");
      break;
    }
    case 5: {
      double v = 0;
      if (rest.size() >= sizeof v) std::memcpy(&v, rest.data(), sizeof v);
      checkReal(v);
      break;
    }
    default: {
      const std::string text = rest.substr(0, 64);
      checkReal(std::strtod(text.c_str(), nullptr));
      break;
    }
  }
  return 0;
}
