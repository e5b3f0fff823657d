/*
 * Finds the CA bundle beside the running program, whatever the current folder is.
 */
#include <windows.h>

#include <filesystem>
#include <string>

#include "advisor/http_client.h"

namespace vantrel {

std::filesystem::path ca_bundle_path() {
  std::wstring buf(512, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return L"cacert.pem";
    // A result equal to the buffer size means the path was cut, so the buffer doubles and the call
    // is repeated.
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);
  }
  return std::filesystem::path(buf).parent_path() / L"cacert.pem";
}

}  // namespace vantrel
