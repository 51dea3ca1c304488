#pragma once
// Pictures handed to the PDF writer: a graphic with a pixel size that can write its data,
// and the picture holder of the report's picture items. Only finished JPEG files and plain
// RGB bitmaps are known; the writer never encodes or decodes pixels itself.

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/pdf_types.h"

namespace zol::pdf {

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Writes the graphic's data (the file form of its kind) into the buffer.
  virtual void SaveToStream(TMemoryStream& stream) const = 0;
};

// A complete JPEG file held as an immutable block, so copies of the picture share it.
class TJpegGraphic : public TGraphic {
 public:
  // Reads the pixel size from the frame header. Throws EPdfInvalidValue when the bytes are
  // not a JPEG file with a frame header.
  explicit TJpegGraphic(std::vector<std::uint8_t> jpegFile);
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  int Components() const { return FComponents; }
  // Shares the block with the buffer (no copy; the bytes are never changed).
  void SaveToStream(TMemoryStream& stream) const override { stream.AssignShared(FData); }
  const std::vector<std::uint8_t>& Bytes() const { return *FData; }

 private:
  TMemoryStream::Block FData;
  int FWidth = 0;
  int FHeight = 0;
  int FComponents = 0;
};

// A 24-bit picture as rows of red, green, blue bytes, top to bottom, no padding.
class TBitmapGraphic : public TGraphic {
 public:
  // Throws EPdfInvalidValue when the data does not hold width * height * 3 bytes.
  TBitmapGraphic(int width, int height, std::vector<std::uint8_t> rgb);
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SaveToStream(TMemoryStream& stream) const override;

 private:
  int FWidth;
  int FHeight;
  std::vector<std::uint8_t> FRgb;
};

// What a picture item shows: one graphic or nothing. Assigning shares the immutable graphic,
// which is the same as the item taking its own copy.
class TPicture {
 public:
  const std::shared_ptr<const TGraphic>& Graphic() const { return FGraphic; }
  bool Empty() const { return !FGraphic; }
  void Assign(std::shared_ptr<const TGraphic> graphic) { FGraphic = std::move(graphic); }
  void Assign(const TPicture& other) { FGraphic = other.FGraphic; }
  void Clear() { FGraphic.reset(); }

 private:
  std::shared_ptr<const TGraphic> FGraphic;
};

}  // namespace zol::pdf
