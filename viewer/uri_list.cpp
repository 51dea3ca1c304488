#include "viewer/uri_list.h"

namespace zol {

namespace {

bool keepsAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string fileUri(const std::string& path) { return percentEncodedFileUri(path, keepsAsIs); }

std::string percentEncodedFileUri(const std::string& path, bool (*keep)(unsigned char)) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  out.reserve(out.size() + path.size() * 3);
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string uriList(const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& p : paths) {
    out += fileUri(p);
    out += "\r\n";
  }
  return out;
}

std::string pathFromFileUri(const std::string& uri) {
  static const std::string kScheme = "file://";
  if (uri.compare(0, kScheme.size(), kScheme) != 0) return {};
  std::size_t i = kScheme.size();
  // An optional host part ("file://localhost/...") ends at the first "/".
  const std::size_t slash = uri.find('/', i);
  if (slash == std::string::npos) return {};
  i = slash;
  std::string out;
  while (i < uri.size()) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      const int hi = hexValue(uri[i + 1]);
      const int lo = hexValue(uri[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    out += uri[i++];
  }
  return out;
}

}  // namespace zol
