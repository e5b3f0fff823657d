#pragma once
// The program entry: the mode choice over the process arguments and the crash
// handler around it.

#include <exception>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel {

// The faces `main` hands the arguments to; an empty one is the program's own
// (selftest, run_cli, run_window).
struct Faces {
  std::function<int(const std::string& report)> selftest{};
  std::function<int(const std::vector<std::string>& argv, bool simulate)> cli{};
  std::function<int(bool simulate)> window{};
};

// Chooses the mode from `args` (the process arguments after the program
// path, compared as whole texts with letter case): "--selftest" as the first
// argument runs the self-check with the second argument (default
// "selftest.txt") as its report path; otherwise every "--simulate" is taken
// out, any argument left goes to the command line and none opens the
// window. Returns that face's exit code; its errors pass up. A simulated run
// whose data folder would be the real PC's (simulated_run_refusal) is
// refused first: its message on the standard error, exit code 2.
int main(const std::vector<std::string>& args, const Faces& faces = {});

// Whether the run that `args` (as `main` takes them) ask for works on the
// simulated PC: "--simulate" among them, unless "--selftest" comes first.
bool simulated_run(const std::vector<std::string>& args);

// The self-check: writes its report to `report` and returns 0 when every
// check passed, else 1.
int selftest(const std::string& report);

// The window face over the real or the simulated PC; returns the event
// loop's exit code (0 when it started an elevated copy instead).
int run_window(bool simulate);

// The crash log's file name, in the "logs" folder of the run's data folder
// (the simulated PC's for a simulated run).
inline constexpr const char* CRASH_LOG = "VantrelPC_crash.log";

// The report of an escaped error: the errors it was raised from (std::
// nested_exception), innermost first, one line each, then its own line with
// its kind and message, as "kind: message". The kind is the class name
// without namespaces ("runtime_error", "parse_error"); the message is made
// printable (sysaccess/text_util.h), so each error stays one line of UTF-8.
// Every line ends with "\n".
std::string error_report(const std::exception_ptr& e);

// Appends `report` (CR LF line ends) and one empty line to the crash log of
// the real or the `simulated` PC's run, creating the data folder and the
// file when missing. Returns false when a folder or the file could not be
// made, opened (a link in its place included) or written, or the data folder
// is refused (no record); other errors pass up.
bool append_crash_record(const std::string& report, bool simulated);

// What the crash handler does with an error that escaped: the crash log
// record of its report (a failure to write it is reported on `err` too),
// the report on `err`; returns 1, the exit code to end with.
int report_crash(const std::exception_ptr& e, std::ostream& err, bool simulated);

// Runs `body` under the crash handler and returns the process exit code:
// body's result; the code of a ProgramExit (help, option errors), unlogged;
// for any other escaped error 1, after a crash log record (of the real or
// the `simulated` PC's run) and the report on `err`. An interruption by
// Ctrl+C never reaches here: the system ends the process with its own
// status.
int run_guarded(const std::function<int()>& body, std::ostream& err, bool simulated);

// The process entry: prepares the process (console, taskbar identity), reads
// its arguments as UTF-8 and runs `main` under the crash handler.
int process_main(int argc, char** argv);

// The argument count and vector the C runtime handed to process_main, kept
// for the window's application object (Qt reads them, and on Windows the
// real command line, from there); {0, nullptr} before process_main runs.
// The vector is the runtime's own and lives as long as the process.
struct ProcessArgv {
  int argc = 0;
  char** argv = nullptr;
};
ProcessArgv process_argv();

}  // namespace vantrel
