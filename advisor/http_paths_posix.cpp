#include <filesystem>
#include <system_error>

#include "advisor/http_client.h"

namespace vantrel {

std::filesystem::path ca_bundle_path() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without /proc the bundle cannot be found; a relative name then fails to
  // load and every request is refused, which is the safe way to fail.
  if (ec) return "cacert.pem";
  return exe.parent_path() / "cacert.pem";
}

}  // namespace vantrel
