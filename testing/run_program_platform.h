#pragma once
// The platform half of run_program: starting a process with its standard
// streams tied to files, and waiting for it. Only run_program's own sources
// include this.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::test::run_program_platform {

// This process's id, to keep the capture files of concurrent tests apart.
std::uint64_t this_process_id();

// Starts `exe` with the command line `words` (the program's own name first),
// standard input empty, standard output and standard error written to
// `out_file` and `err_file`, and waits up to `timeout_seconds`. Returns the
// exit code, or -1 (after failing the calling test) when the program cannot
// start or does not end in time; a late program is killed.
std::int64_t run_captured(const std::filesystem::path& exe, const std::vector<std::string>& words,
                          const std::filesystem::path& out_file,
                          const std::filesystem::path& err_file, double timeout_seconds);

}  // namespace vantrel::test::run_program_platform
