#include "entry/demo_seed.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "catalog/catalog.h"
#include "tweakactions/service_actions.h"

namespace vantrel {
namespace {

// Sets `name` to `start`, keeping the place of a name already present.
void put(std::vector<std::pair<std::string, std::uint64_t>>& services, const std::string& name,
         std::uint64_t start) {
  auto it = std::find_if(services.begin(), services.end(),
                         [&](const auto& s) { return s.first == name; });
  if (it == services.end()) {
    services.emplace_back(name, start);
  } else {
    it->second = start;
  }
}

}  // namespace

SimSeed demo_seed(const std::vector<Tweak>& tweaks) {
  SimSeed seed;
  for (const Tweak& t : tweaks) {
    for (const auto& a : t.actions) {
      if (const auto* s = dynamic_cast<const Service*>(a.get())) put(seed.services, s->name, 3);
      if (const auto* k = dynamic_cast<const Task*>(a.get())) seed.tasks.push_back(k->path);
    }
  }
  // As a fresh Windows has them: these four running, Bluetooth on demand.
  put(seed.services, "DiagTrack", 2);
  put(seed.services, "SysMain", 2);
  put(seed.services, "WSearch", 2);
  put(seed.services, "Spooler", 2);
  put(seed.services, "bthserv", 3);
  seed.appx = {"Microsoft.BingNews",  "Microsoft.BingWeather",       "Microsoft.GetHelp",
               "Clipchamp.Clipchamp", "Microsoft.WindowsCalculator", "king.com.CandyCrushSaga",
               "Microsoft.Copilot"};
  seed.features = {{"SMB1Protocol", "Disabled"},
                   {"NetFx3", "Disabled"},
                   {"TelnetClient", "Disabled"},
                   {"MicrosoftWindowsPowerShellV2Root", "Enabled"},
                   {"WorkFolders-Client", "Enabled"}};
  return seed;
}

SimSeed demo_seed() { return demo_seed(TWEAKS()); }

}  // namespace vantrel
