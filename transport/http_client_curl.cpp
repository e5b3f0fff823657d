#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "transport/ca_bundle.h"
#include "transport/http_client.h"
#include "sysaccess/text_util.h"

namespace vantrel {

const bool HTTPS_AVAILABLE = true;

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kMaxRedirects = 10;
// The bound of a redirect's own body (read and dropped) for a request that
// sets none of its own.
constexpr std::uint64_t kRedirectBodyBound = 1024 * 1024;
// The codings asked for, and undone by libcurl before the body reaches us.
constexpr const char* kCodings = "gzip, deflate";

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Easy {
  CURL* h = curl_easy_init();
  ~Easy() {
    if (h) curl_easy_cleanup(h);
  }
};
struct Slist {
  curl_slist* l = nullptr;
  ~Slist() {
    if (l) curl_slist_free_all(l);
  }
  void add(const std::string& s) {
    curl_slist* n = curl_slist_append(l, s.c_str());
    if (!n) throw HttpError("out of memory");
    l = n;
  }
};

struct UrlParts {
  std::string scheme, host, port, user, password;
};

UrlParts parse_url(const std::string& url) {
  UrlParts p;
  CURLU* u = curl_url();
  if (!u) return p;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    auto part = [&](CURLUPart what, unsigned flags) {
      char* v = nullptr;
      std::string out;
      if (curl_url_get(u, what, &v, flags) == CURLUE_OK && v) out = v;
      curl_free(v);
      return out;
    };
    p.scheme = ascii_lower(part(CURLUPART_SCHEME, 0));
    p.host = ascii_lower(part(CURLUPART_HOST, 0));
    p.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    p.user = part(CURLUPART_USER, CURLU_URLDECODE);
    p.password = part(CURLUPART_PASSWORD, CURLU_URLDECODE);
  }
  curl_url_cleanup(u);
  return p;
}

// Replaces every occurrence of `what` (when it is not empty) in `s`.
void scrub(std::string& s, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size())) {
    s.replace(pos, what.size(), with);
  }
}

// A byte count as the bound's message gives it.
std::string size_text(std::uint64_t n) {
  if (n % (1024 * 1024) == 0) return std::to_string(n / (1024 * 1024)) + " MiB";
  if (n % 1024 == 0) return std::to_string(n / 1024) + " KiB";
  return std::to_string(n) + " bytes";
}

// `ref`, a Location header's value, made an absolute address against `base`,
// the address it came from; empty when it cannot be read as one.
std::string resolve_url(const std::string& base, const std::string& ref) {
  std::string out;
  CURLU* u = curl_url();
  if (!u) return out;
  char* v = nullptr;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, ref.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_URL, &v, 0) == CURLUE_OK && v) {
    out = v;
  }
  curl_free(v);
  curl_url_cleanup(u);
  return out;
}

// Makes `h` trust exactly the certificates of `bundle`: no file or folder
// that libcurl was built to look in, no system store.
void trust_only(CURL* h, const std::string& bundle) {
  curl_blob blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_COPY};
  CURLcode rc = curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  if (rc != CURLE_OK) throw HttpError(std::string("the CA bundle: ") + curl_easy_strerror(rc));
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
  // Schannel would otherwise fail every certificate whose revocation list
  // cannot be fetched right now (offline, or a CA without one).
  curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
}

// One hop: the state that curl's callbacks share with the loop below.
struct Hop {
  const HttpRequest* req = nullptr;
  CURL* h = nullptr;
  const std::string* url = nullptr;  // this hop's address
  const UrlParts* first = nullptr;   // the request's own address
  int hop_no = 0;
  std::size_t chunk = 0;
  const StatusFn* on_status = nullptr;
  const ChunkFn* on_chunk = nullptr;
  const ByteProgressFn* on_progress = nullptr;
  // The answer's headers have ended (an interim 1xx answer's do not count);
  // from then on `following` tells whether it is a redirect to follow.
  bool decided = false;
  bool following = false;
  std::string target;                   // where `following` goes
  std::optional<std::string> location;  // the answer's first Location header
  bool coded = false;                   // a Content-Encoding that libcurl undoes
  std::string buf;
  std::uint64_t got = 0;      // body bytes handed on
  std::uint64_t dropped = 0;  // body bytes of a redirect, read and dropped
  std::exception_ptr err;
  bool read_timed_out = false;
  bool abandoned = false;
  SteadyClock::time_point last = SteadyClock::now();
  curl_off_t last_dl = 0, last_ul = 0;

  long status() const {
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
  // The most body bytes taken, of the answer or of a redirect before it.
  std::uint64_t bound() const {
    if (following && req->max_body == 0) return kRedirectBodyBound;
    return req->max_body;
  }
  [[noreturn]] void too_big() const {
    throw HttpError("the answer is bigger than " + size_text(bound()) + ", which is refused");
  }
  // The headers of the answer with status `code` have ended: a redirect
  // that the request's rules allow is followed once its body is read; one
  // they refuse ends the request here; anything else is the answer.
  void decide(long code) {
    decided = true;
    // No request asks to switch protocols: what follows would be another
    // protocol's bytes, handed on as if they were the answer's body.
    if (code == 101) {
      throw HttpError("the server switched protocols (101) unasked, which is refused");
    }
    following = req->redirects != Redirects::none && code >= 300 && code <= 399 && location &&
                !location->empty();
    if (!following) {
      if (*on_status) (*on_status)(code);
      return;
    }
    target = resolve_url(*url, *location);
    if (target.empty()) {
      throw HttpError("the server redirected to an address that cannot be read, which is refused");
    }
    const UrlParts to = parse_url(target);
    const UrlParts here = parse_url(*url);
    // libcurl would send a user name and password of the new address as
    // Basic authorization to wherever it points.
    if ((!to.user.empty() || !to.password.empty()) &&
        (to.user != here.user || to.password != here.password)) {
      throw HttpError(
          "the server redirected to an address with a user name or password, which is refused");
    }
    if (req->redirects == Redirects::any_host_https) {
      if (to.scheme != "https" || to.host.empty()) {
        throw HttpError("the server redirected to an address that is not https, which is refused");
      }
    } else if (to.scheme != "https" || to.host != first->host || to.port != first->port) {
      throw HttpError("the server redirected to another host or to plain http, which is refused");
    }
    // hop_no redirects have been followed so far.
    if (hop_no >= kMaxRedirects) throw HttpError("too many redirects");
  }
  void emit(std::string_view piece) {
    got += piece.size();
    (*on_chunk)(piece);
    if (*on_progress) {
      // A coded body's Content-Length counts the coded bytes, not these.
      curl_off_t total = -1;
      if (!coded) curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
      (*on_progress)(got, static_cast<std::int64_t>(total));
    }
  }
  void take(const char* data, std::size_t n) {
    // The caller hears the status before any body byte.
    if (!decided) throw HttpError("the server sent its answer's body before its status");
    if (following) {
      dropped += n;
      if (dropped > bound()) too_big();
      return;
    }
    if (bound() != 0 && got + buf.size() + n > bound()) too_big();
    buf.append(data, n);
    std::size_t off = 0;
    while (buf.size() - off >= chunk) {
      emit(std::string_view(buf).substr(off, chunk));
      off += chunk;
    }
    buf.erase(0, off);
  }
};

std::size_t on_write(char* data, std::size_t size, std::size_t n, void* user) {
  auto* hop = static_cast<Hop*>(user);
  hop->last = SteadyClock::now();
  try {
    hop->take(data, size * n);
  } catch (...) {
    hop->err = std::current_exception();
    return 0;  // stops the transfer
  }
  return size * n;
}

// Each line of the headers, the status line and the empty line at their end
// included, of every answer of the hop (an interim 1xx one first, maybe);
// after the body, the trailers of a chunked one.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* hop = static_cast<Hop*>(user);
  hop->last = SteadyClock::now();
  if (hop->decided) return size * n;
  const std::string line(data, size * n);
  const std::string lower = ascii_lower(line);
  auto value_of = [&](const std::string& name) -> std::optional<std::string> {
    if (lower.rfind(name, 0) != 0) return std::nullopt;
    return strip_ascii_space(std::string_view(line).substr(name.size()));
  };
  try {
    if (lower.rfind("http/", 0) == 0) {
      // The status line of a new answer: nothing of an earlier one counts.
      hop->location.reset();
      hop->coded = false;
    } else if (strip_ascii_space(line).empty()) {
      // An interim 1xx answer's end decides nothing; a 101 ends the
      // exchange of HTTP itself.
      const long code = hop->status();
      if (code >= 200 || code == 101) hop->decide(code);
    } else if (auto coding = value_of("content-encoding:")) {
      if (ascii_lower(*coding) != "identity") hop->coded = true;
    } else if (auto loc = value_of("location:")) {
      if (!hop->location) hop->location = std::move(loc);
    }
  } catch (...) {
    hop->err = std::current_exception();
    return 0;  // stops the transfer
  }
  return size * n;
}

// The read time-out: the longest wait for the next data once the connection
// stands. curl calls this about once a second while nothing moves.
int on_xfer(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* hop = static_cast<Hop*>(user);
  // Called from connecting on: an abandoned request stops at any stage.
  if (HttpAbandonScope::abandoned_here()) {
    hop->abandoned = true;
    return 1;
  }
  auto now = SteadyClock::now();
  curl_off_t connected = 0;
  curl_easy_getinfo(hop->h, CURLINFO_APPCONNECT_TIME_T, &connected);
  if (connected == 0 || dlnow != hop->last_dl || ulnow != hop->last_ul) {
    hop->last = now;
    hop->last_dl = dlnow;
    hop->last_ul = ulnow;
    return 0;
  }
  std::chrono::duration<double> idle = now - hop->last;
  if (idle.count() > hop->req->read_timeout) {
    hop->read_timed_out = true;
    return 1;
  }
  return 0;
}

std::string seconds(double s) {
  std::string t = std::to_string(s);
  t.erase(t.find_last_not_of('0') + 1);
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

void setopt_or_throw(CURLcode rc) {
  if (rc != CURLE_OK) throw HttpError(curl_easy_strerror(rc));
}

}  // namespace

long http_stream(const HttpRequest& req, std::size_t chunk_size, const StatusFn& on_status,
                 const ChunkFn& on_chunk, const ByteProgressFn& on_progress) {
  global_init();
  if (chunk_size == 0) chunk_size = 1;
  const std::string bundle = read_ca_bundle(req.ca_file.empty() ? ca_bundle_path() : req.ca_file);
  std::string url = req.url;
  std::optional<std::string> body = req.body;
  std::vector<std::pair<std::string, std::string>> own_headers = req.headers;
  const UrlParts first = parse_url(req.url);

  for (int hop_no = 0;; ++hop_no) {
    Easy easy;
    if (!easy.h) throw HttpError("could not start the HTTPS client");
    CURL* h = easy.h;
    Hop hop;
    hop.req = &req;
    hop.h = h;
    hop.url = &url;
    hop.first = &first;
    hop.hop_no = hop_no;
    hop.chunk = chunk_size;
    hop.on_status = &on_status;
    hop.on_chunk = &on_chunk;
    hop.on_progress = &on_progress;
    char errbuf[CURL_ERROR_SIZE] = {0};

    Slist headers;
    for (const auto& [name, value] : own_headers) headers.add(name + ": " + value);
    // curl's own defaults would add these; only the caller's headers go out.
    headers.add("Accept:");
    headers.add("Expect:");

    setopt_or_throw(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
    setopt_or_throw(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // A proxy's answer to CONNECT is not the server's.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    trust_only(h, bundle);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(req.connect_timeout * 1000 + 0.5));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.l);
    setopt_or_throw(curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, kCodings));
    if (body) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_xfer);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    CURLcode rc = curl_easy_perform(h);
    if (hop.err) std::rethrow_exception(hop.err);
    if (rc != CURLE_OK) {
      std::string why;
      if (hop.abandoned) {
        why = "the request was abandoned";
      } else if (hop.read_timed_out) {
        why = "no data for " + seconds(req.read_timeout) + " seconds (timed out)";
      } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        why = "could not connect within " + seconds(req.connect_timeout) + " seconds (timed out)";
      } else {
        why = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
      }
      scrub(why, url, redact_url(url));
      const UrlParts cur = parse_url(url);
      scrub(why, cur.password, "***");
      throw HttpError(why);
    }

    const long code = hop.status();
    // An answer whose headers did not show their end: nothing to follow,
    // and on_status still hears of it.
    if (!hop.decided) hop.decide(code);
    if (!hop.following) {
      if (!hop.buf.empty()) hop.emit(hop.buf);
      return code;
    }
    // The methods change as browsers change them: 303 always, and 301/302
    // for a POST, go on as a GET without the body.
    // A GET carries no body, so no type of one either.
    if (code == 303 || ((code == 301 || code == 302) && body)) {
      body.reset();
      std::erase_if(own_headers,
                    [](const auto& h) { return ascii_lower(h.first) == "content-type"; });
    }
    url = hop.target;
  }
}

void http_library_check(const std::filesystem::path& ca_file) {
  global_init();
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  if (v == nullptr || (v->features & CURL_VERSION_SSL) == 0) {
    throw HttpError("libcurl was built without TLS.");
  }
  if ((v->features & CURL_VERSION_LIBZ) == 0) {
    throw HttpError("libcurl was built without zlib: it cannot undo gzip coding.");
  }
  Easy e;
  if (e.h == nullptr) throw HttpError("libcurl could not start.");
  // The bundle as every request reads it and hands it on.
  trust_only(e.h, read_ca_bundle(ca_file));
}

HttpResponse http_request(const HttpRequest& req) {
  HttpResponse res;
  res.status = http_stream(
      req, 64 * 1024, [](long) {}, [&](std::string_view piece) { res.body.append(piece); });
  return res;
}

}  // namespace vantrel
