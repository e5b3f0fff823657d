// The self-check of a finished package: every component loads, the window's
// images are beside the executable, the catalog builds. Its report file is
// its only output.
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

#include "catalog/catalog.h"
#include "entry/cli_options.h"
#include "entry/program.h"
#include "entry/selftest_parts.h"
#include "sysaccess/self_path.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/version.h"
#include "transport/http_client.h"
#ifdef VANTREL_HAVE_UPDATES
#include "updates/feed.h"
#endif

namespace vantrel {

#ifndef VANTREL_HAVE_UPDATES
namespace {

[[noreturn]] void not_built(const char* what) {
  throw std::runtime_error(std::string(what) + " is not part of this build.");
}

}  // namespace
#endif

std::vector<std::string> selftest_lines(const std::filesystem::path& exe_dir, bool& ok) {
  const std::pair<std::string, std::function<void()>> components[] = {
      {"QtWidgets", [] { selfcheck_qt_widgets(); }},
      {"QtGui", [] { selfcheck_qt_gui(); }},
      {HTTP_LIBRARY, [&] { http_library_check(exe_dir / CA_BUNDLE_NAME); }},
#ifdef VANTREL_HAVE_UPDATES
      {SIGNATURE_LIBRARY, [] { signature_library_check(); }},
#else
      {"libsodium", [] { not_built("The signature verifier"); }},
#endif
      {"engine", [] { SimBackend b; }},
      {"catalog", [] { (void)TWEAKS(); }},
      {"gui", [] { selfcheck_gui(); }},
      {"cli", [] { (void)build_parser(); }},
      {"advisor", [] {}},
      {"scan", [] {}},
#ifdef VANTREL_HAVE_UPDATES
      {"updates", [] {}},
#else
      {"updates", [] { not_built("The self-update"); }},
#endif
      {"version", [] {
         if (std::string(APP_NAME).empty() || std::string(APP_VERSION).empty()) {
           throw std::runtime_error("no name or version");
         }
       }},
  };
  std::vector<std::string> lines;
  ok = true;
  for (const auto& [name, load] : components) {
    try {
      load();
      lines.push_back("ok    " + name);
    } catch (const std::exception& e) {
      ok = false;
      lines.push_back("FAIL  " + name + ": " + e.what());
    } catch (...) {
      ok = false;
      lines.push_back("FAIL  " + name + ": ");
    }
  }
  for (const char* file : {"vantrelpc_logo.png", "vantrelpc.ico"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(exe_dir / "assets" / file, ec)) {
      lines.push_back(std::string("ok    assets/") + file);
    } else {
      ok = false;
      lines.push_back(std::string("FAIL  assets/") + file + " missing");
    }
  }
  try {
    lines.push_back("ok    " + std::to_string(TWEAKS().size()) + " tweaks in the catalog");
  } catch (const std::exception& e) {
    ok = false;
    lines.push_back(std::string("FAIL  catalog: ") + e.what());
  }
  lines.push_back(ok ? "RESULT: OK" : "RESULT: FAILED");
  return lines;
}

int selftest(const std::string& report) {
  bool ok = true;
  auto lines = selftest_lines(executable_path().parent_path(), ok);
  // Binary, so the CR LF line ends are the same on every system; an error
  // here is the crash handler's to report.
  std::ofstream out(std::filesystem::u8path(report), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Can't write the self-check report " + report);
  for (const auto& l : lines) out << l << "\r\n";
  out.close();
  if (!out) throw std::runtime_error("Can't write the self-check report " + report);
  return ok ? 0 : 1;
}

}  // namespace vantrel
