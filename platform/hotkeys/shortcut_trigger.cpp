#include "platform/hotkeys/shortcut_trigger.h"

#include <cctype>
#include <vector>

#include "platform/hotkeys/hotkeys.h"

namespace zol {
namespace {

struct NamedKey {
  unsigned virtualKey;
  const char* keysym;
};
// Keys with names of their own; digits and letters follow below.
constexpr NamedKey kNamedKeys[] = {
    {0x2C, "Print"}, {0x09, "Tab"},    {0x08, "BackSpace"}, {0x0D, "Return"}, {0x1B, "Escape"},
    {0x20, "space"}, {0x2D, "Insert"}, {0x2E, "Delete"},    {0x24, "Home"},   {0x23, "End"},
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string keysymName(unsigned vk) {
  for (const NamedKey& k : kNamedKeys)
    if (k.virtualKey == vk) return k.keysym;
  if (vk >= '0' && vk <= '9') return std::string(1, static_cast<char>(vk));
  if (vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>(vk - 'A' + 'a'));
  if (vk >= 0x70 && vk <= 0x7B) return "F" + std::to_string(vk - 0x70 + 1);  // F1..F12
  return {};
}

std::optional<unsigned> virtualKeyOf(const std::string& name) {
  for (const NamedKey& k : kNamedKeys)
    if (upper(name) == upper(k.keysym)) return k.virtualKey;
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c);
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c);
  }
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3 && name.size() >= 2) {
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    if (n >= 1 && n <= 12) return static_cast<unsigned>(0x70 + n - 1);
  }
  return std::nullopt;
}

}  // namespace

std::string keyText(const WindowsKey& key, const ModifierTexts& m) {
  if (key.modifiers & ~(kModAlt | kModControl | kModShift | kModWin)) return {};
  const std::string name = keysymName(key.virtualKey);
  if (name.empty()) return {};
  std::string t;
  if (key.modifiers & kModControl) t += m.control;
  if (key.modifiers & kModAlt) t += m.alt;
  if (key.modifiers & kModShift) t += m.shift;
  if (key.modifiers & kModWin) t += m.logo;
  return t + name;
}

std::string triggerForKey(const WindowsKey& key) {
  return keyText(key, {"CTRL+", "ALT+", "SHIFT+", "LOGO+"});
}

std::optional<WindowsKey> keyForTrigger(const std::string& trigger) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : trigger) {
    if (c == '+') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  WindowsKey key;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string m = upper(parts[i]);
    unsigned bit = 0;
    if (m == "CTRL" || m == "CONTROL")
      bit = kModControl;
    else if (m == "ALT")
      bit = kModAlt;
    else if (m == "SHIFT")
      bit = kModShift;
    else if (m == "LOGO" || m == "SUPER" || m == "META")
      bit = kModWin;
    else
      return std::nullopt;
    if (key.modifiers & bit) return std::nullopt;
    key.modifiers |= bit;
  }
  if (parts.back().empty()) return std::nullopt;
  const auto vk = virtualKeyOf(parts.back());
  if (!vk) return std::nullopt;
  key.virtualKey = *vk;
  return key;
}

}  // namespace zol
