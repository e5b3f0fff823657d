#include <cstdio>

#include <fmt/core.h>

#include "sysaccess/sim_backend.h"
#include "sysaccess/system_info.h"
#include "sysaccess/version.h"

int main() {
  vantrel::SimBackend b;
  auto facts = vantrel::system_info(b);
  fmt::print("{} {}\n", vantrel::APP_NAME, vantrel::APP_VERSION);
  fmt::print("Simulated PC: {}\n", facts.to_json().dump());
  return 0;
}
