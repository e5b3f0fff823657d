#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>

#include "transport/ca_bundle.h"

namespace vantrel {

// OpenSSL's PEM reader, which libcurl over OpenSSL loads a bundle with.
bool certificate_block_decodes(std::string_view block) {
  if (block.size() > static_cast<std::size_t>(INT_MAX)) return false;
  BIO* bio = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
  if (bio == nullptr) return false;
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  const bool ok = cert != nullptr;
  X509_free(cert);
  BIO_free(bio);
  // The reader's complaints would otherwise wait on this thread's queue for
  // libcurl to find them.
  if (!ok) ERR_clear_error();
  return ok;
}

}  // namespace vantrel
