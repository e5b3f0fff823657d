#pragma once
// Runs a program the way a user's console would, for end-to-end tests: no
// shell, an empty standard input, standard output and standard error caught
// apart.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::test {

struct ProgramRun {
  std::int64_t code = -1;  // the exit code (Windows: all 32 bits, unsigned)
  std::string out;         // standard output, as written
  std::string err;         // standard error, as written
};

// Starts `exe` with `args`, inheriting this process's environment (the test's
// data folder base included), waits up to `timeout_seconds` and returns what
// it wrote. A program that cannot start or does not end in time fails the
// calling test (and the run gives code -1).
ProgramRun run_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                       double timeout_seconds = 150);

// The file `name` in the folder of the running program (the test's own
// executable): where the build puts the program under test.
std::filesystem::path beside_this_program(const std::string& name);

}  // namespace vantrel::test
