#pragma once
// The PC scan: hardware and Windows facts, installed software counted by
// group (names never leave the scan) and two optional-feature flags, as one
// ordered JSON map; and the plain lines that describe it to a person.

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "sysaccess/backend.h"
#include "sysaccess/system_info.h"

namespace vantrel {

// The PowerShell script that prints the hardware and Windows facts as one
// compressed JSON object.
extern const char* const PS_SCAN;

// Software group id -> match words (lower case), in group order.
extern const std::vector<std::pair<std::string, std::vector<std::string>>> SOFTWARE_GROUPS;

// Group id -> number of `names` (lower-case program names) holding at least
// one of the group's words as a whole word; only groups above zero, in
// SOFTWARE_GROUPS order.
Json software_groups(const std::set<std::string>& names);

// The display names of the installed programs under the three Uninstall
// roots, lower-cased; empty off Windows. Unreadable roots and subkeys, and
// subkeys without "DisplayName", are skipped. Never throws.
std::set<std::string> _installed_names();

// A new facts map for the engine's PC (its machine facts and backend). On the
// simulated PC, or off Windows, the simulated desktop's facts stand in for
// the script and the software; no script runs and no registry is read.
// Raises nothing for a failed script or feature listing: a failed script
// shows as "scan_error".
Json scan_pc(Engine& engine);

// scan_pc's steps with the platform given: `on_windows` false takes the
// simulated facts, true runs PS_SCAN through `b` and counts `installed()`.
Json _scan(const MachineFacts& info, Backend& b, bool on_windows,
           const std::function<std::set<std::string>()>& installed);

// The fact lines for a person: eight fixed lines, then "Software found: ..."
// when there is software, then "Scan problem: ..." when the scan failed.
// Each line is printable (sysaccess/text_util.h): no line break, no control
// character, valid UTF-8, whatever the facts hold.
std::vector<std::string> describe_facts(const Json& f);

}  // namespace vantrel
