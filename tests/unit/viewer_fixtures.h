#pragma once
// Picture files and folders made by the viewer's tests: JPEGs through libjpeg, BMPs by hand,
// damaged variants of both, and temporary folders removed afterwards.

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zol::fx {

inline void removeTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = ::opendir(path.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") removeTree(path + "/" + n);
      }
      ::closedir(d);
    }
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = "/tmp/zol-viewer-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() { removeTree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Colour of pixel (x, y) as r, g, b.
using PixelFn = std::function<void(int x, int y, std::uint8_t rgb[3])>;

inline PixelFn solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return [=](int, int, std::uint8_t rgb[3]) {
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
  };
}

struct JpegOptions {
  int quality = 90;
  bool progressive = false;
  bool grayscale = false;
};

inline std::string jpegBytes(int w, int h, const PixelFn& pixel, JpegOptions opt = {}) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = opt.grayscale ? 1 : 3;
  c.in_color_space = opt.grayscale ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, opt.quality, TRUE);
  if (opt.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      std::uint8_t rgb[3];
      pixel(x, y, rgb);
      if (opt.grayscale)
        row[x] = rgb[0];
      else
        std::copy(rgb, rgb + 3, row.begin() + 3 * x);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

inline void writeJpeg(const std::string& path, int w, int h, const PixelFn& pixel,
                      JpegOptions opt = {}) {
  writeBytes(path, jpegBytes(w, h, pixel, opt));
}

// A small JPEG whose frame header claims w x h: the data that follows is far too short.
inline std::string jpegClaimingSize(int w, int h) {
  std::string bytes = jpegBytes(16, 16, solid(10, 20, 30));
  for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
    const auto m = static_cast<unsigned char>(bytes[i + 1]);
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
      bytes[i + 5] = static_cast<char>(h >> 8);
      bytes[i + 6] = static_cast<char>(h & 0xFF);
      bytes[i + 7] = static_cast<char>(w >> 8);
      bytes[i + 8] = static_cast<char>(w & 0xFF);
      return bytes;
    }
  }
  throw std::runtime_error("no frame header");
}

// A 24-bit bottom-up BMP.
inline std::string bmpBytes(int w, int h, const PixelFn& pixel) {
  const int stride = (w * 3 + 3) & ~3;
  const std::uint32_t imageSize = static_cast<std::uint32_t>(stride * h);
  std::string b(54, '\0');
  auto put32 = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  auto put16 = [&b](std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 54 + imageSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, imageSize);
  put32(38, 2835);
  put32(42, 2835);
  for (int y = h - 1; y >= 0; --y) {
    std::string row(static_cast<std::size_t>(stride), '\0');
    for (int x = 0; x < w; ++x) {
      std::uint8_t rgb[3];
      pixel(x, y, rgb);
      row[3 * x] = static_cast<char>(rgb[2]);
      row[3 * x + 1] = static_cast<char>(rgb[1]);
      row[3 * x + 2] = static_cast<char>(rgb[0]);
    }
    b += row;
  }
  return b;
}

// A BMP header claiming w x h with no pixel data after it.
inline std::string bmpClaimingSize(int w, int h) {
  std::string b = bmpBytes(2, 2, solid(1, 2, 3)).substr(0, 54);
  for (int i = 0; i < 4; ++i) {
    b[18 + i] = static_cast<char>(static_cast<std::uint32_t>(w) >> (8 * i));
    b[22 + i] = static_cast<char>(static_cast<std::uint32_t>(h) >> (8 * i));
  }
  return b;
}

// A GIF of `frames` frames, w x h each, every frame filled with one of four colours
// (frame k uses colour k mod 4), looping forever.
inline std::string gifBytes(int w, int h, int frames) {
  std::string b = "GIF89a";
  auto put16 = [&b](int v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
  };
  put16(w);
  put16(h);
  b += static_cast<char>(0xF1);  // global table of 4 colours
  b += '\0';
  b += '\0';
  const unsigned char palette[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  b.append(reinterpret_cast<const char*>(palette), 12);
  b += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int f = 0; f < frames; ++f) {
    b += std::string("\x21\xF9\x04\x00", 4);
    put16(10);  // 100 ms
    b += '\0';
    b += '\0';
    b += '\x2C';
    put16(0);
    put16(0);
    put16(w);
    put16(h);
    b += '\0';
    b += '\x02';  // LZW minimum code size
    // 3-bit codes; a clear code before every two pixels keeps the code width fixed.
    std::string data;
    std::uint32_t acc = 0;
    int bits = 0;
    auto putCode = [&](int code) {
      acc |= static_cast<std::uint32_t>(code) << bits;
      bits += 3;
      while (bits >= 8) {
        data += static_cast<char>(acc & 0xFF);
        acc >>= 8;
        bits -= 8;
      }
    };
    const int n = w * h;
    for (int i = 0; i < n; ++i) {
      if (i % 2 == 0) putCode(4);
      putCode(f % 4);
    }
    putCode(5);
    if (bits > 0) data += static_cast<char>(acc & 0xFF);
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t len = std::min<std::size_t>(255, data.size() - at);
      b += static_cast<char>(len);
      b += data.substr(at, len);
    }
    b += '\0';
  }
  b += '\x3B';
  return b;
}

// A GIF whose logical screen claims w x h around one tiny frame.
inline std::string gifClaimingSize(int w, int h) {
  std::string b = gifBytes(2, 2, 1);
  b[6] = static_cast<char>(w & 0xFF);
  b[7] = static_cast<char>((w >> 8) & 0xFF);
  b[8] = static_cast<char>(h & 0xFF);
  b[9] = static_cast<char>((h >> 8) & 0xFF);
  return b;
}

inline std::uint32_t crc32Of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    crc ^= static_cast<std::uint8_t>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG whose header claims w x h, followed by a few bytes of image data.
inline std::string pngClaimingSize(std::uint32_t w, std::uint32_t h) {
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& body) {
    return be32(static_cast<std::uint32_t>(body.size())) + type + body + be32(crc32Of(type + body));
  };
  const std::string ihdr = be32(w) + be32(h) + std::string("\x08\x02\x00\x00\x00", 5);
  // A valid zlib stream of a few zero bytes (stored block).
  const std::string idat("\x78\x01\x01\x04\x00\xFB\xFF\x00\x00\x00\x00\x00\x04\x00\x01", 15);
  return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
         chunk("IEND", "");
}

// The names a folder listing yields, in the order the file system gives them.
inline std::vector<std::string> listingOrder(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

}  // namespace zol::fx
