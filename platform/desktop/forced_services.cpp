/*
 * Parses a comma-separated list of service=implementation entries against a fixed table of known
 * names. Entries that match go into a map, and the others become complaint lines, so bad input
 * never stops the parsing. The process-wide value is parsed once and kept; lookups by service then
 * read the map.
 */
#include "platform/desktop/forced_services.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace zol {
namespace {

struct Known {
  const char* service;
  std::vector<std::string> implementations;
};

// Both the check of an entry and the lists shown in complaints come from this table. Names here
// must be lower case, because entries are folded before they are compared.
const Known kKnown[] = {
    {"screen", {"x11", "wlr", "kwin", "portal"}},
    {"hotkeys", {"x11", "portal", "none"}},
    {"clipboard", {"qt", "wlr", "session"}},
    {"countdown", {"layer", "window"}},
};

std::string trimmedLower(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  std::string out = s.substr(b, e - b);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

std::string ForcedServices::of(const std::string& service) const {
  // An absent service gives "", which cannot be confused with a choice, as no implementation in
  // the table is empty.
  const auto it = chosen.find(service);
  return it == chosen.end() ? std::string() : it->second;
}

ForcedServices parseForcedServices(const std::string& text) {
  ForcedServices forced;
  std::vector<std::string> services;
  for (const Known& k : kKnown) services.push_back(k.service);
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string entry =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::string whole = trimmedLower(entry);
    // The first '=' splits the entry: "screen=x11=wlr" asks for "x11=wlr", which is unknown and
    // ends as a complaint.
    const std::size_t eq = whole.find('=');
    if (whole.empty()) {
      // nothing between two commas
    } else if (eq == std::string::npos) {
      forced.complaints.push_back("ZOL_SERVICES: \"" + whole +
                                  "\" is not service=implementation; ignored");
    } else {
      // Trimmed again for spaces around the '=': "Screen = Portal" gives "screen" and "portal".
      const std::string service = trimmedLower(whole.substr(0, eq));
      const std::string implementation = trimmedLower(whole.substr(eq + 1));
      const Known* known = nullptr;
      for (const Known& k : kKnown)
        if (service == k.service) known = &k;
      if (!known) {
        forced.complaints.push_back("ZOL_SERVICES: unknown service \"" + service + "\" (" +
                                    joined(services) + "); ignored");
      } else {
        bool offered = false;
        for (const std::string& i : known->implementations)
          offered = offered || i == implementation;
        // A rejected entry leaves an earlier good one in place: "screen=wlr,screen=foo" keeps wlr
        // and adds one complaint.
        if (offered)
          forced.chosen[service] = implementation;
        else
          forced.complaints.push_back("ZOL_SERVICES: unknown " + service + " \"" + implementation +
                                      "\" (" + joined(known->implementations) + "); ignored");
      }
    }
    if (comma == std::string::npos) break;
    // After a trailing comma start equals text.size(), which substr() still accepts; the empty
    // entry it gives is skipped.
    start = comma + 1;
  }
  return forced;
}

const ForcedServices& forcedServices() {
  // The static is initialised once, so later changes to the variable have no effect and complaints
  // are not printed again.
  static const ForcedServices forced = [] {
    const char* value = std::getenv("ZOL_SERVICES");
    ForcedServices f = parseForcedServices(value ? value : "");
    for (const std::string& line : f.complaints)
      std::fprintf(stderr, "zol-screenshot: %s\n", line.c_str());
    return f;
  }();
  return forced;
}

void reportForcedServiceMissing(const std::string& service, const std::string& implementation) {
  std::fprintf(stderr,
               "zol-screenshot: ZOL_SERVICES: %s=%s is not offered in this session; the usual "
               "choice is made\n",
               service.c_str(), implementation.c_str());
}

}  // namespace zol
