/*
 * Gives each run its own pair of capture files in the temporary folder, lets the platform half run
 * the program into them, then reads both back and deletes them.
 */
#include "testing/run_program.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "testing/run_program_platform.h"

namespace vantrel::test {
namespace {

std::string slurp_and_remove(const std::filesystem::path& p) {
  std::string text;
  {
    // The inner block closes the stream before the removal below, since Windows does not delete a
    // file that is held open this way.
    std::ifstream in(p, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // With an error code, a failed removal does not throw and the text is still returned.
  std::error_code ec;
  std::filesystem::remove(p, ec);
  return text;
}

}  // namespace

ProgramRun run_program(const std::filesystem::path& exe, const std::vector<std::string>& args,
                       double timeout_seconds) {
  // Process id and serial together keep names apart, both between test programs running at once
  // and between runs in this one.
  static int serial = 0;
  const auto base = std::filesystem::temp_directory_path() /
                    ("vantrel_run_" + std::to_string(run_program_platform::this_process_id()) +
                     "_" + std::to_string(++serial));
  auto out_file = base, err_file = base;
  out_file += ".out";
  err_file += ".err";
  std::vector<std::string> words = {exe.string()};
  words.insert(words.end(), args.begin(), args.end());
  ProgramRun r;
  r.code = run_program_platform::run_captured(exe, words, out_file, err_file, timeout_seconds);
  r.out = slurp_and_remove(out_file);
  r.err = slurp_and_remove(err_file);
  return r;
}

}  // namespace vantrel::test
