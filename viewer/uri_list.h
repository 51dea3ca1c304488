#pragma once
// file:// URIs for paths given as the file system's bytes. Every byte outside the unreserved
// set and "/" is percent-encoded, so spaces, quotes, "#", "%", line breaks and bytes that are
// not UTF-8 all survive the trip and the URI names the real file.

#include <string>
#include <vector>

namespace zol {

// "file://" followed by the encoded absolute path.
std::string fileUri(const std::string& path);
// "file://" followed by `path`, every byte that `keep` refuses written as %XX (upper-case hex).
std::string percentEncodedFileUri(const std::string& path, bool (*keep)(unsigned char));
// text/uri-list: one URI per path, each line ended by CR LF.
std::string uriList(const std::vector<std::string>& paths);
// The path a file:// URI names (percent escapes decoded); empty when it is not a local file URI.
std::string pathFromFileUri(const std::string& uri);

}  // namespace zol
