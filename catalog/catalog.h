#pragma once
// The fixed tweak catalog: every tweak in catalog order, the categories and
// the presets. Built once, on first use, and only read afterwards, so any
// thread may read it without locks.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/tweak.h"
#include "sysaccess/system_info.h"

namespace vantrel {

// The 27 (category id, display name) pairs, in display order.
extern const std::vector<std::pair<std::string, std::string>> CATEGORIES;
// Category id -> display name. Iterate CATEGORIES for the display order.
extern const std::map<std::string, std::string> CAT_NAMES;
// The 4 (preset key, label) pairs, in the order they are offered.
extern const std::vector<std::pair<std::string, std::string>> PRESETS;

// Every tweak, in catalog order. The first call builds the catalog (thread
// safe); an action refusing its arguments (a path with an unknown hive)
// propagates from that call and every later one, since nothing can load
// without the catalog.
const std::vector<Tweak>& TWEAKS();

// The ids of preset `name` in catalog order, drawn from the tweaks that fit
// `info` (every tweak when `info` is null). A name that is not a preset key
// (case-sensitive) gives an empty list. Never throws for the name.
std::vector<std::string> preset_ids(const std::string& name, const MachineFacts* info = nullptr);
// The same over a pool of the caller's: the rules alone, without the catalog.
std::vector<std::string> preset_ids(const std::vector<Tweak>& tweaks, const std::string& name,
                                    const MachineFacts* info = nullptr);

}  // namespace vantrel
