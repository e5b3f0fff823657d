#include <windows.h>
#include <wincrypt.h>

#include "transport/ca_bundle.h"

namespace vantrel {

// As libcurl over Schannel loads a bundle: a begin marker that a line end
// does not follow ends its walk (nothing after it is loaded), and each block
// must be one certificate to CryptQueryObject.
bool certificate_block_decodes(std::string_view block) {
  if (block.size() <= CERT_BEGIN.size()) return false;
  const char after = block[CERT_BEGIN.size()];
  if (after != '\r' && after != '\n') return false;
  CERT_BLOB blob;
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(block.data()));
  blob.cbData = static_cast<DWORD>(block.size());
  DWORD type = 0;
  const CERT_CONTEXT* cert = nullptr;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_CERT,
                        CERT_QUERY_FORMAT_FLAG_ALL, 0, nullptr, &type, nullptr, nullptr, nullptr,
                        reinterpret_cast<const void**>(&cert))) {
    return false;
  }
  const bool ok = type == CERT_QUERY_CONTENT_CERT;
  CertFreeCertificateContext(cert);
  return ok;
}

}  // namespace vantrel
