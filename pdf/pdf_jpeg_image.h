#pragma once
// The JPEG image creator: the JPEG file goes into the PDF unchanged, declared with the
// DCTDecode filter.

#include "pdf/pdf_images.h"

namespace zol::pdf {

class TPdfJpegImage : public TPdfImageCreator {
 public:
  // Length, Filter [/DCTDecode], Type /XObject, Subtype /Image, ColorSpace /DeviceRGB,
  // Width, Height, BitsPerComponent 8; the data is the JPEG file byte for byte. Throws
  // EPdfInvalidValue "only jpeg image is allowed." for any other picture.
  std::unique_ptr<TPdfImage> CreateImage(const TGraphic& image) override;
};

}  // namespace zol::pdf
