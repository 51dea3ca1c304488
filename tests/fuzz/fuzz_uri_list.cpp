// Path bytes through the drag data: the CF_HDROP block the file data object serves, the
// paths read back from it, and the text/uri-list made of them. Every path must come back
// with exactly its bytes at each step. The input is a list of paths separated by NUL bytes
// (a path never holds one); paths are made absolute, as the viewer's are. The raw input is
// also read as a block and as a URI, which must not crash.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "viewer/file_data_object.h"
#include "viewer/uri_list.h"

using namespace zol::ole;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  // Untrusted blocks and URIs.
  (void)hdropPaths(GlobalBlock(data, data + size));
  (void)zol::pathFromFileUri(input);
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  (void)pathFromUtf16(units);

  std::vector<std::string> paths;
  std::size_t pos = 0;
  while (pos <= input.size()) {
    auto end = input.find('\0', pos);
    if (end == std::string::npos) end = input.size();
    std::string p = input.substr(pos, end - pos);
    if (p.empty() || p[0] != '/') p.insert(0, "/");
    paths.push_back(p);
    pos = end + 1;
  }

  for (const auto& p : paths) {
    FUZZ_CHECK(pathFromUtf16(pathToUtf16(p)) == p, "UTF-16 form gives the bytes back");
    FUZZ_CHECK(zol::pathFromFileUri(zol::fileUri(p)) == p, "the URI gives the bytes back");
  }

  // The block as the data object serves it.
  ComPtr<IDataObject> object(new TFileDataObject(paths));
  const FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium;
  FUZZ_CHECK(object->GetData(format, medium) == S_OK, "GetData of CF_HDROP");
  FUZZ_CHECK(medium.hGlobal && medium.hGlobal->size() == hdropBlockSize(paths), "block size");
  const std::vector<std::string> fromBlock = hdropPaths(*medium.hGlobal);
  FUZZ_CHECK(fromBlock == paths, "the block gives every path back");
  ReleaseStgMedium(medium);

  // text/uri-list as the drag offers it: lines ended by CR LF, each a file URI.
  const std::string list = zol::uriList(fromBlock);
  std::vector<std::string> fromList;
  pos = 0;
  while (pos < list.size()) {
    const auto crlf = list.find("\r\n", pos);
    FUZZ_CHECK(crlf != std::string::npos, "every URI line ends with CR LF");
    const std::string uri = list.substr(pos, crlf - pos);
    for (const char c : uri)
      FUZZ_CHECK(c > ' ' && static_cast<unsigned char>(c) < 0x7F, "a URI is printable ASCII");
    fromList.push_back(zol::pathFromFileUri(uri));
    pos = crlf + 2;
  }
  FUZZ_CHECK(fromList == paths, "the URI list gives every path back");
  return 0;
}
