#include <fmt/core.h>

#include "sysaccess/sim_backend.h"
#include "sysaccess/system_info.h"
#include "sysaccess/version.h"

// Until the command line and the window exist, the program shows who it is
// and the machine facts it works with.
int main() {
  vantrel::SimBackend b;
  auto facts = vantrel::system_info(b);
  fmt::print("{} {}\n", vantrel::APP_NAME, vantrel::APP_VERSION);
  fmt::print("Machine facts of the simulated PC:\n");
  for (const auto& key : vantrel::FACT_KEYS) fmt::print("  {:<16} {}\n", key, *facts.text(key));
  return 0;
}
