#include "transport/http_client.h"

// The build without an HTTPS library: every request is refused plainly.

namespace vantrel {

const bool HTTPS_AVAILABLE = false;

void http_library_check(const std::filesystem::path&) {
  throw HttpError("HTTPS is not available in this build.");
}

HttpResponse http_request(const HttpRequest&) {
  throw HttpError("HTTPS is not available in this build.");
}

long http_stream(const HttpRequest&, std::size_t, const StatusFn&, const ChunkFn&,
                 const ByteProgressFn&) {
  throw HttpError("HTTPS is not available in this build.");
}

}  // namespace vantrel
