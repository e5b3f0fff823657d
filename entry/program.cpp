#include "entry/program.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>
#include <typeinfo>

#include "entry/cli.h"
#include "entry/cli_options.h"
#include "entry/process_platform.h"
#include "sysaccess/data_file.h"
#include "sysaccess/system_info.h"
#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

std::string demangled(const std::type_info& t) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(t.name());
}

// The error's kind as a reader knows it: the class name without the
// libraries' namespaces, inline version namespaces and ABI tags
// ("nlohmann::json_abi_v3_11_3::detail::parse_error" is "parse_error"). An
// error raised with std::throw_with_nested is a template around the raised
// class, which is named.
std::string kind_name(const std::type_info& t) {
  std::string name = demangled(t);
  while (name.ends_with('>')) {
    const std::size_t open = name.find('<');
    if (open == std::string::npos) break;
    name = name.substr(open + 1, name.size() - open - 2);
  }
  for (std::size_t tag; (tag = name.find("[abi:")) != std::string::npos;) {
    const std::size_t close = name.find(']', tag);
    name.erase(tag, close == std::string::npos ? std::string::npos : close - tag + 1);
  }
  const std::size_t colons = name.rfind("::");
  if (colons != std::string::npos) name.erase(0, colons + 2);
  return name.empty() ? demangled(t) : name;
}

void report_lines(const std::exception_ptr& e, std::string& out) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    if (auto* nested = dynamic_cast<const std::nested_exception*>(&x)) {
      if (nested->nested_ptr()) {
        report_lines(nested->nested_ptr(), out);
        out += "The above error caused:\n";
      }
    }
    // A message may quote a file's bytes (the JSON library's "last read"):
    // one printable line each, so the record stays UTF-8, one line per error.
    out += kind_name(typeid(x)) + ": " + printable(x.what()) + "\n";
  } catch (...) {
    std::type_info* t = abi::__cxa_current_exception_type();
    out += (t ? kind_name(*t) : std::string("unknown")) + ": (no message)\n";
  }
}

}  // namespace

bool simulated_run(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "--selftest") return false;
  return std::find(args.begin(), args.end(), "--simulate") != args.end();
}

int main(const std::vector<std::string>& args, const Faces& faces) {
  if (!args.empty() && args[0] == "--selftest") {
    const std::string report = args.size() > 1 ? args[1] : "selftest.txt";
    return faces.selftest ? faces.selftest(report) : selftest(report);
  }
  const bool simulate = simulated_run(args);
  // Before anything is read or written: a simulated run in the real PC's
  // folder would undo and mark the real sessions.
  if (simulate) {
    if (auto refused = simulated_run_refusal()) {
      std::cerr << *refused << std::endl;
      return EXIT_REFUSED;
    }
  }
  std::vector<std::string> rest;
  for (const auto& a : args) {
    if (a != "--simulate") rest.push_back(a);
  }
  if (!rest.empty()) return faces.cli ? faces.cli(rest, simulate) : run_cli(rest, simulate);
  return faces.window ? faces.window(simulate) : run_window(simulate);
}

std::string error_report(const std::exception_ptr& e) {
  std::string out;
  report_lines(e, out);
  return out;
}

bool append_crash_record(const std::string& report, bool simulated) {
  std::string crlf;
  for (char c : report) {
    if (c == '\n') crlf += '\r';
    if (c != '\r') crlf += c;
  }
  if (!crlf.ends_with("\r\n")) crlf += "\r\n";
  crlf += "\r\n";
  try {
    const auto file = data_dir(simulated) / "logs" / CRASH_LOG;
    // One write of the whole record: never half a record when another
    // process appends at the same time.
    write_data_file(file, crlf, DataWrite::append);
    return true;
  } catch (const std::runtime_error&) {
    // A data folder that cannot be made or is refused (a link, another
    // user's), a file that cannot be opened (a link in its place) or
    // written: filesystem_error is one too.
    return false;
  }
}

int report_crash(const std::exception_ptr& e, std::ostream& err, bool simulated) {
  const std::string report = error_report(e);
  try {
    append_crash_record(report, simulated);
  } catch (...) {
    // Writing the record failed in another way: report that too.
    err << error_report(std::current_exception());
  }
  err << report << std::flush;
  return 1;
}

int run_guarded(const std::function<int()>& body, std::ostream& err, bool simulated) {
  try {
    return body();
  } catch (const ProgramExit& x) {
    return x.code;
  } catch (...) {
    return report_crash(std::current_exception(), err, simulated);
  }
}

namespace {
ProcessArgv g_process_argv;
}  // namespace

ProcessArgv process_argv() { return g_process_argv; }

int process_main(int argc, char** argv) {
  g_process_argv = {argc, argv};
  process::prepare();
  const std::vector<std::string> args = process::arguments(argc, argv);
  // A simulated run's record goes with its other files, never into the real
  // PC's folder.
  return run_guarded([&] { return main(args); }, std::cerr, simulated_run(args));
}

}  // namespace vantrel
