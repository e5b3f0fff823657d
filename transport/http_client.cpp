#include "transport/http_client.h"

#include "sysaccess/self_path.h"

namespace vantrel {

std::filesystem::path ca_bundle_path() {
  try {
    return executable_path().parent_path() / CA_BUNDLE_NAME;
  } catch (const std::exception&) {
    // Without the program's own path the bundle cannot be found; a relative
    // name then fails to load and every request is refused, which is the
    // safe way to fail.
    return CA_BUNDLE_NAME;
  }
}

namespace {
thread_local HttpAbandonScope* innermost_abandon = nullptr;
}  // namespace

HttpAbandonScope::HttpAbandonScope(std::function<bool()> abandoned)
    : abandoned_(std::move(abandoned)), outer_(innermost_abandon) {
  innermost_abandon = this;
}

HttpAbandonScope::~HttpAbandonScope() { innermost_abandon = outer_; }

bool HttpAbandonScope::abandoned_here() {
  return innermost_abandon != nullptr && innermost_abandon->abandoned_ &&
         innermost_abandon->abandoned_();
}

std::string redact_url(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  std::size_t start = scheme + 3;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  auto at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

}  // namespace vantrel
