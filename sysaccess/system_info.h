#pragma once
// Machine facts, the data folder, the administrator test and the elevated
// relaunch.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sysaccess/backend.h"

namespace vantrel {

using FactValue = std::variant<std::int64_t, bool, std::string>;

// The machine facts record. Field order is the documented key order.
struct MachineFacts {
  std::int64_t build = 0;
  std::int64_t ubr = 0;
  bool win11 = false;
  std::string product = "Windows";
  std::string edition;
  std::string display_version;
  std::int64_t ram_kb = 0;
  bool admin = false;
  bool home = false;

  // The fact of that exact key (case-sensitive), or nullopt.
  std::optional<FactValue> lookup(std::string_view key) const;
  // The fact as a placeholder fills it: decimal numbers, "True"/"False".
  std::optional<std::string> text(std::string_view key) const;
  // {"build": ..., ..., "home": ...} in key order.
  Json to_json() const;
  friend bool operator==(const MachineFacts&, const MachineFacts&) = default;
};

// The facts key names, in order.
extern const std::vector<std::string> FACT_KEYS;

// Facts of the simulated PC: build 26100, Professional, 24H2, 32 GiB, admin.
MachineFacts simulated_facts();

// Facts read from the registry through `b` (CurrentVersion's EditionID,
// DisplayVersion, UBR, ReleaseId), given the OS build, total physical memory
// in bytes and the administrator flag. Errors of b.reg_get pass up.
MachineFacts real_facts(Backend& b, std::uint32_t build, std::uint64_t total_phys, bool admin);

// A fresh facts record: simulated off Windows or when b.sim(); otherwise the
// real facts of this machine.
MachineFacts system_info(Backend& b);

// The data folder of a run on the real PC (`simulated` false) or on the
// simulated one (true; pass the run's Backend::sim()), with its "undo",
// "backups" and "logs" folders created: the base folder, then
// "Brindlecor\VantrelPC". The real PC's base is ProgramData on Windows; the
// simulated PC's, and every base off Windows, is the temporary folder. So on
// Windows the two kinds of run never see each other's undo sessions, key
// exports and logs. The real folder on Windows is made or re-protected only
// by an elevated process (only administrators may change it); any other
// checks it and throws std::runtime_error when a folder is missing. Off
// Windows, where the folder lies in the shared temporary folder, the folders
// are made for the user only (0700), and a company or data folder or one of
// its three that is a link, a file or another user's is refused. Throws
// std::runtime_error when ProgramData is unset on Windows, a folder of the
// real one is no plain folder with a trusted owner, or (off Windows) a
// folder is not the user's own plain folder; filesystem_error /
// system_error when a folder cannot be made.
std::filesystem::path data_dir(bool simulated);

// Whether `a` and `b` name the same folder once resolved: so where the file
// system says they are one (both exist; through links, junctions and short
// names), or where their resolved absolute names are equal, compared without
// letter case on Windows.
bool same_folder_resolved(const std::filesystem::path& a, const std::filesystem::path& b);

// The message that refuses a run on the simulated PC whose data folder under
// `simulated_base` (the temporary folder) would be the real PC's under
// `real_base` (ProgramData): the same folder once resolved, at the deepest
// level at which both exist. Such a run would list, undo and mark the real
// PC's sessions. None when they are apart.
std::optional<std::string> simulated_folder_refusal(const std::filesystem::path& simulated_base,
                                                    const std::filesystem::path& real_base);
// That message for this process (TMP or TEMP naming ProgramData, say); none
// off Windows, where both kinds of run share the one folder by design, and
// when ProgramData is unset.
std::optional<std::string> simulated_run_refusal();

// Whether the process runs with administrator rights (always true off Windows).
bool is_admin();

// Starts an elevated copy of this program with the same arguments; true when
// it was started. Off Windows: false, nothing started. Does not wait.
bool relaunch_as_admin();

// Joins arguments into one Windows command line by the Microsoft C runtime's
// splitting rules (blanks between; quotes around empty or blank-holding
// arguments; backslashes doubled before a quote and at a quoted end).
std::string quote_windows_args(const std::vector<std::string>& args);

}  // namespace vantrel
