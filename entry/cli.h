#pragma once
// The command-line face: one run parses its options, builds one engine over
// the catalog, prints a header line and performs exactly one mode (advice,
// session list, undo of a session, undo by id, listing, or selection with its
// preview and apply), then returns the exit code.

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "sysaccess/backend.h"

namespace vantrel {

// The run's exit codes.
inline constexpr int EXIT_DONE = 0;         // listed, dry run, undone, applied without failure
inline constexpr int EXIT_FAILURES = 1;     // an apply with at least one failed tweak
inline constexpr int EXIT_REFUSED = 2;      // unknown ids, nothing selected, no (readable) session
inline constexpr int EXIT_NEEDS_SWITCH = 3; // expert or one-way tweaks without their switch
inline constexpr int EXIT_NOT_ADMIN = 4;    // an apply without administrator rights

// What a run works with; every default is the program's own.
struct CliSetup {
  // The tweaks of the run's engine; null: the catalog.
  const std::vector<Tweak>* tweaks = nullptr;
  // The run's backend; empty: a simulated PC from demo_seed() when
  // simulating, else the real one (the engine's own choice).
  std::function<std::unique_ptr<Backend>(bool simulate)> backend{};
  // Where lines go; null: standard output and standard error.
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  // The engine's clock; empty: the local time.
  Clock clock{};
  // The administrator answer in place of the machine facts' (which always
  // say yes on the simulated PC); unset: the facts'.
  std::optional<bool> admin{};
};

// Runs the command line over `argv` (the arguments after the program name,
// "--simulate" already taken out) and returns the exit code above. For the
// help and a bad argument list the parser throws ProgramExit after writing
// its text. Errors of the engine, a profile that cannot be read and a
// malformed catalog text pass up unchanged. Calling thread only.
int run_cli(const std::vector<std::string>& argv, bool simulate = false,
            const CliSetup& setup = {});

}  // namespace vantrel
