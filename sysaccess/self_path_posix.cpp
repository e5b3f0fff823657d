#include <stdexcept>
#include <system_error>

#include "sysaccess/self_path.h"

namespace vantrel {

std::filesystem::path executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("Can't find the program's own file: " + ec.message());
  return p;
}

}  // namespace vantrel
