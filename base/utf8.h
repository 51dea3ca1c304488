#pragma once
// Reading UTF-8 one character at a time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zol {

// The character that starts at byte `at` of `text`, with `at` moved past it. A byte that starts
// no valid form (a stray continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF, a form cut short) gives nothing and moves `at` on by that one byte.
inline std::optional<std::uint32_t> nextUtf8(std::string_view text, std::size_t& at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::uint32_t cp;
  std::size_t extra;
  if (b < 0x80)
    cp = b, extra = 0;
  else if ((b & 0xE0) == 0xC0)
    cp = b & 0x1Fu, extra = 1;
  else if ((b & 0xF0) == 0xE0)
    cp = b & 0x0Fu, extra = 2;
  else if ((b & 0xF8) == 0xF0)
    cp = b & 0x07u, extra = 3;
  else {
    ++at;
    return std::nullopt;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
      ++at;
      return std::nullopt;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
  }
  static constexpr std::uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++at;
    return std::nullopt;
  }
  at += extra + 1;
  return cp;
}

// True when all of `text` is well-formed UTF-8.
inline bool isUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();)
    if (!nextUtf8(text, at)) return false;
  return true;
}

}  // namespace zol
