#pragma once
// MD5 (RFC 1321), only for naming thumbnail cache entries: not for anything secret.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zol {

std::array<std::uint8_t, 16> md5(const void* data, std::size_t size);
// The digest as 32 lower-case hex digits.
std::string md5Hex(const std::string& bytes);

}  // namespace zol
