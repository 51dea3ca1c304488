#pragma once
// The capture settings and their INI file.

#include <cstdint>
#include <optional>
#include <string>

#include "base/geometry.h"

namespace zol {

// Named by their INI keys. All 0 / false at process start; the defaults a missing key reads as.
struct CaptureSettings {
  std::int32_t sall = 0;       // desktop hotkey row 0..5, -1 = none
  std::int32_t sw = 0;         // active-window hotkey row 0..5, -1 = none
  bool sreverse = false;       // invert colours
  bool sclip = false;          // true: leave the clipboard alone
  bool shalf = false;          // print at half size
  std::int32_t printfile = 0;  // exactly 1 = save to a file, anything else = print
  std::int32_t filekind = 0;   // 0 .jpg, 1 .bmp, 2 .pdf, other = no file
  std::int32_t sr = 0;         // region hotkey row 0..5, -1 = none
  bool operator==(const CaptureSettings& o) const {
    return sall == o.sall && sw == o.sw && sreverse == o.sreverse && sclip == o.sclip &&
           shalf == o.shalf && printfile == o.printfile && filekind == o.filekind && sr == o.sr;
  }
};

inline constexpr const char* kIniFileName = "zerid.ini";
inline constexpr const char* kIniSection = "zerid";

// Reads the eight keys from `iniPath` into `settings`. When no file exists there, nothing is read
// and false is returned; a missing or non-integer key reads as 0 / false.
bool loadIni(const std::string& iniPath, CaptureSettings& settings);

// Writes the keys in order (sall, sw, sreverse, sclip, shalf, printfile, filekind, then the
// region key sr, which came later: a file of the first seven reads as before), other
// sections and keys kept; a missing settings folder is created. All or nothing: a read-only file
// or unwritable folder returns false and leaves the file exactly as it was. A linked file is
// updated where the link points.
bool saveIni(const std::string& iniPath, const CaptureSettings& settings);

// The printer chosen in the printer setup, kept under a key of its own ("printer") that readers
// knowing only the settings' keys pass over. Empty when none was chosen or there is no file.
std::string loadChosenPrinter(const std::string& iniPath);
// Writes that key alone, everything else in the file kept; all or nothing as saveIni.
bool saveChosenPrinter(const std::string& iniPath, const std::string& printer);

// The rectangle of the last region capture, for 前回の範囲で取り込む (capture/last_region.h):
// four keys of their own (regionleft, regiontop, regionwidth, regionheight, logical desktop
// coordinates) that readers knowing only the settings' keys pass over. Nothing when there is
// no file, a key is missing, or the values are garbage (parseLastRegion).
std::optional<Rect> loadLastRegion(const std::string& iniPath);
// Writes those four keys alone, everything else in the file kept; all or nothing as saveIni.
bool saveLastRegion(const std::string& iniPath, const Rect& region);

}  // namespace zol
