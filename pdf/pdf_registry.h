#pragma once
// The one registry of image creators and fonts, by name. It is filled once, on first use,
// with everything this writer provides, and only read afterwards.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zol::pdf {

class TPdfFont;
class TPdfXref;
class TPdfImageCreator;

using FontFactory = std::unique_ptr<TPdfFont> (*)(TPdfXref* xref, const std::string& name);
using ImageCreatorFactory = std::unique_ptr<TPdfImageCreator> (*)();

class TPdfRegistry {
 public:
  static const TPdfRegistry& Instance();
  FontFactory FindFont(const std::string& name) const;                  // none when unknown
  ImageCreatorFactory FindImageCreator(const std::string& name) const;  // none when unknown
  std::vector<std::string> FontNames() const;                           // in registration order

 private:
  TPdfRegistry();
  std::vector<std::pair<std::string, FontFactory>> FFonts;
  std::vector<std::pair<std::string, ImageCreatorFactory>> FImageCreators;
};

}  // namespace zol::pdf
