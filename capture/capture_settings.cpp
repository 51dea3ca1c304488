/*
 * Loads and saves settings, the chosen printer and the last region in one INI file. Nothing is
 * cached: a load parses the file anew, and a save parses it, changes its own keys in memory and
 * writes the whole back, so the other keys survive. Loads go through loadExisting, where no file
 * means no result; saves go through loadForEditing, where no file means an empty one to fill.
 */
#include "capture/capture_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "capture/last_region.h"
#include "platform/system/profile_file.h"

namespace zol {
namespace {

std::int32_t readInt(const ProfileFile& ini, const char* key) {
  const auto text = ini.read(kIniSection, key);
  if (!text) return 0;
  const auto value = parseProfileInt(*text);
  return value ? static_cast<std::int32_t>(*value) : 0;
}

// A non-zero integer is true, so 2 and -1 count as well as 1; text that does not parse reads as 0
// and so as false.
bool readBool(const ProfileFile& ini, const char* key) { return readInt(ini, key) != 0; }

// The file when there is one to read (a folder of that name is none).
std::optional<ProfileFile> loadExisting(const std::string& iniPath) {
  // stat follows links: a link to a file is loaded through to its target, and a dangling link
  // counts as no file.
  struct stat st {};
  if (::stat(iniPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return ProfileFile::load(iniPath);
}

}  // namespace

bool loadIni(const std::string& iniPath, CaptureSettings& s) {
  const auto ini = loadExisting(iniPath);
  // Leaves before the first assignment, so the caller's settings stay as they were.
  if (!ini) return false;
  s.sall = readInt(*ini, "sall");
  s.sw = readInt(*ini, "sw");
  s.sreverse = readBool(*ini, "sreverse");
  s.sclip = readBool(*ini, "sclip");
  s.shalf = readBool(*ini, "shalf");
  s.printfile = readInt(*ini, "printfile");
  s.filekind = readInt(*ini, "filekind");
  s.sr = readInt(*ini, "sr");
  return true;
}

namespace {

// Creates the missing levels of the folder holding `path` (private, as settings folders are):
// a fresh account may have no ~/.config yet.
void createFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // A bare file name or one directly under the root has no folder to create.
  if (slash == std::string::npos || slash == 0) return;
  const std::string folder = path.substr(0, slash);
  // For "/home/u/.config/zerid.ini" the levels are "/home", "/home/u" and "/home/u/.config",
  // parents first because mkdir makes one level at a time. The search starts at 1 to pass the
  // leading slash, which would otherwise give an empty level.
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string level = at == std::string::npos ? folder : folder.substr(0, at);
    struct stat st {};
    if (::stat(level.c_str(), &st) != 0) ::mkdir(level.c_str(), 0700);
    if (at == std::string::npos) break;
  }
}

constexpr const char* kPrinterKey = "printer";

// The file as it is, for keys to be changed in it; nullopt when it is there but unreadable
// (never replace what we could not read).
std::optional<ProfileFile> loadForEditing(const std::string& iniPath) {
  createFolderOf(iniPath);
  // A missing file is a normal first save and starts empty; it must be told apart from a failed
  // load, which stops the save.
  if (::access(iniPath.c_str(), F_OK) != 0) return ProfileFile();
  return ProfileFile::load(iniPath);
}

}  // namespace

bool saveIni(const std::string& iniPath, const CaptureSettings& s) {
  auto edited = loadForEditing(iniPath);
  if (!edited) return false;
  ProfileFile& ini = *edited;
  const auto b = [](bool v) { return std::string(v ? "1" : "0"); };
  ini.write(kIniSection, "sall", std::to_string(s.sall));
  ini.write(kIniSection, "sw", std::to_string(s.sw));
  ini.write(kIniSection, "sreverse", b(s.sreverse));
  ini.write(kIniSection, "sclip", b(s.sclip));
  ini.write(kIniSection, "shalf", b(s.shalf));
  ini.write(kIniSection, "printfile", std::to_string(s.printfile));
  ini.write(kIniSection, "filekind", std::to_string(s.filekind));
  ini.write(kIniSection, "sr", std::to_string(s.sr));
  // The writes above change the copy in memory; the file is first touched here.
  return ini.save(iniPath);
}

std::string loadChosenPrinter(const std::string& iniPath) {
  const auto ini = loadExisting(iniPath);
  if (!ini) return {};
  return ini->read(kIniSection, kPrinterKey).value_or(std::string());
}

bool saveChosenPrinter(const std::string& iniPath, const std::string& printer) {
  auto ini = loadForEditing(iniPath);
  if (!ini) return false;
  ini->write(kIniSection, kPrinterKey, printer);
  return ini->save(iniPath);
}

namespace {

constexpr const char* kRegionLeftKey = "regionleft";
constexpr const char* kRegionTopKey = "regiontop";
constexpr const char* kRegionWidthKey = "regionwidth";
constexpr const char* kRegionHeightKey = "regionheight";

}  // namespace

std::optional<Rect> loadLastRegion(const std::string& iniPath) {
  const auto ini = loadExisting(iniPath);
  if (!ini) return std::nullopt;
  // The values go over as optionals, so a missing key is still distinct from an empty one when the
  // four are judged together.
  return parseLastRegion(
      {ini->read(kIniSection, kRegionLeftKey), ini->read(kIniSection, kRegionTopKey),
       ini->read(kIniSection, kRegionWidthKey), ini->read(kIniSection, kRegionHeightKey)});
}

bool saveLastRegion(const std::string& iniPath, const Rect& region) {
  auto ini = loadForEditing(iniPath);
  if (!ini) return false;
  // The dereferences below rely on lastRegionText filling all four fields.
  const LastRegionText text = lastRegionText(region);
  ini->write(kIniSection, kRegionLeftKey, *text.left);
  ini->write(kIniSection, kRegionTopKey, *text.top);
  ini->write(kIniSection, kRegionWidthKey, *text.width);
  ini->write(kIniSection, kRegionHeightKey, *text.height);
  return ini->save(iniPath);
}

}  // namespace zol
