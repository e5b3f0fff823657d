#pragma once
// The one HTTPS transport of the program (chat relay, update feed, installer
// download). Certificates are checked against the CA bundle file beside the
// executable and nothing else (read by the program, so any folder name
// works; a bundle that cannot be read, is larger than libcurl takes, holds
// no certificate or a block that the TLS library cannot decode refuses
// every request, transport/ca_bundle.h); time-outs are per wait, never for the whole transfer; only the
// headers the caller names are added to what HTTP itself needs (Host, and
// Content-Length for a body). One request per call, no
// connection kept. Every request asks for gzip and deflate coding and hands
// on the body decoded. Any thread may call it; calls share nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// A request that failed in the client: no address, no connection, a refused
// certificate, a time-out, a refused redirect. what() describes it and never
// holds a user name or password of the address.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// False in a build without an HTTPS library: every request then throws
// HttpError "HTTPS is not available in this build."
extern const bool HTTPS_AVAILABLE;

// A redirect is a 3xx answer with a Location header that is not empty. One
// to follow is known when its headers end (an interim 1xx answer's end
// counts for nothing); one the rule refuses ends the request there, one it
// allows has its body read and dropped under the request's bound (1 MiB
// when it sets none) and is then followed. Refused whatever the rule: a
// Location that cannot be parsed, one that names a user or password (they
// would go on as Basic authorization), an eleventh redirect. A POST that
// a 301, 302 or 303 turns into a GET goes on without its body and without
// the caller's Content-Type. An unasked 101 Switching Protocols is a failed
// request.
enum class Redirects {
  none,             // a 3xx answer is the answer
  same_host_https,  // followed (up to 10) only to https on the same host and port
  any_host_https    // followed (up to 10) to https on any host, never to plain http
};

struct HttpRequest {
  std::string url;                                          // https only
  std::vector<std::pair<std::string, std::string>> headers;  // exactly these
  std::optional<std::string> body;  // none: GET; else POST of these bytes
  double connect_timeout = 20;      // seconds, name look-up to TLS done
  double read_timeout = 20;         // seconds, the longest wait for data
  Redirects redirects = Redirects::same_host_https;
  std::filesystem::path ca_file;  // empty: ca_bundle_path()
  // The most body bytes (after decoding) taken; a longer answer is refused
  // with HttpError as soon as it grows past it. 0: no bound (the caller
  // bounds what it keeps, as the download does).
  std::uint64_t max_body = 0;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// The HTTPS library's own name, for the self-check's report.
inline constexpr const char* HTTP_LIBRARY = "libcurl";
// The CA bundle's file name, beside the executable.
inline constexpr const char* CA_BUNDLE_NAME = "cacert.pem";
// Makes sure the HTTPS library is there, can do TLS and undo gzip, and
// takes the CA bundle `ca_file` as every request reads it and hands it on;
// throws HttpError with the reason when not.
void http_library_check(const std::filesystem::path& ca_file);

// CA_BUNDLE_NAME in the running executable's folder.
std::filesystem::path ca_bundle_path();

// `url` without the "user:password@" part of its authority.
std::string redact_url(const std::string& url);

// Abandons the requests of one thread: while one lives, every request made on
// the thread that made it asks `abandoned` about once a second and whenever
// data moves, and once that answers true stops and throws HttpError "the
// request was abandoned". The innermost one counts. Made, asked and
// destroyed on one thread.
class HttpAbandonScope {
 public:
  explicit HttpAbandonScope(std::function<bool()> abandoned);
  ~HttpAbandonScope();
  HttpAbandonScope(const HttpAbandonScope&) = delete;
  HttpAbandonScope& operator=(const HttpAbandonScope&) = delete;
  // The innermost scope's answer on the calling thread; false without one.
  static bool abandoned_here();

 private:
  std::function<bool()> abandoned_;
  HttpAbandonScope* outer_;
};

// Performs the request and reads the whole body. Throws HttpError.
HttpResponse http_request(const HttpRequest& req);

// Streams the answer. `on_status` gets the final status code once, before
// any body byte (also for an empty body); `on_chunk` then gets the body,
// its content coding undone, in pieces of exactly `chunk_size` bytes, the
// last one shorter; `on_progress`, when given, gets (bytes so far, the
// Content-Length, or -1 when there is none or the body is coded) after each
// piece. An exception thrown by any of
// them stops the transfer and passes up unchanged; otherwise throws
// HttpError. Returns the status code.
using StatusFn = std::function<void(long status)>;
using ChunkFn = std::function<void(std::string_view chunk)>;
using ByteProgressFn = std::function<void(std::uint64_t got, std::int64_t total)>;
long http_stream(const HttpRequest& req, std::size_t chunk_size, const StatusFn& on_status,
                 const ChunkFn& on_chunk, const ByteProgressFn& on_progress = {});

}  // namespace vantrel
