/*
 * Removes the user name and password from a URL before it is shown; text without "://" comes back
 * unchanged.
 */
#include "advisor/http_client.h"

namespace vantrel {

std::string redact_url(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  std::size_t start = scheme + 3;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  // Searching backwards finds the last "@" before the path, so an "@" inside a password is removed
  // too.
  auto at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

}  // namespace vantrel
