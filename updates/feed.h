#pragma once
// The signed update feed: is there a newer release, and is it really the
// maker's? The feed is trusted only through its Ed25519 signature, never
// through the HTTPS connection alone.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sysaccess/backend.h"

namespace vantrel {

// The updater's error; what() is a sentence ready to show.
class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The product id: the feed's folder on the server and its "product" value.
inline constexpr const char* PRODUCT = "vantrelpc";
// Line 1 of every signed message (8 ASCII characters), and the accepted
// signing keys (raw 32-byte Ed25519 public keys, base64url without padding).
// Both are settings of the build (VANTREL_FEED_TAG, VANTREL_FEED_KEYS).
extern const std::string FEED_TAG;
extern const std::vector<std::string> FEED_KEYS;

// A newer release named by a feed that verified.
struct UpdateInfo {
  UpdateInfo(std::string version, std::string url, std::string sha256, std::int64_t size,
             std::string notes = "");
  std::string version;  // as the feed writes it
  std::string url;      // the installer's https address
  std::string sha256;   // lower case
  std::int64_t size;    // bytes
  std::string notes;    // "" when none
  std::string file;     // the part of url after its last "/"
};

// What a feed request answered: the status after redirects and the body.
struct FeedResponse {
  long status = 0;
  std::string body;
};
// Fetches a feed address. Any exception stands for "server not reached".
using FeedGetter = std::function<FeedResponse(const std::string& url)>;

// The text of a feed value: "" for missing or null, a JSON string as it is,
// any other value as its compact JSON text (the signing side does the same).
// Throws std::runtime_error for a list or map nested more deeply than
// JSON_MAX_DEPTH (advisor/loose_json.h), before writing any of it.
std::string _s(const Json* v);
// The eight-line signed message of feed `m` (a JSON object). Throws for a
// size that is no whole number.
std::string feed_message(const Json& m);
// Every check of the feed (product, signature present, installer address
// under base + "/" + PRODUCT + "/", installer name, digest, size), then the
// signature against `keys` in order. Never throws.
bool feed_ok(const Json& m, const std::string& base, const std::vector<std::string>& keys = FEED_KEYS);
// True when `sig` is a valid signature of `msg` under the base64url key.
// Never throws.
bool ed25519_verify(const std::string& pub_b64url, const std::string& msg, const std::string& sig);
// Decodes base64url with or without padding; throws std::invalid_argument
// when the text cannot be decoded.
std::string b64url_decode(const std::string& s);
// Decodes standard base64, skipping characters outside its alphabet; throws
// std::invalid_argument for incomplete or badly padded groups.
std::string b64_decode_lenient(const std::string& s);
// Lower-case hexadecimal SHA-256 of `data`.
std::string sha256_hex(const std::string& data);
// The same over data given piece by piece. Throws std::runtime_error when
// the library cannot start.
class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t n);
  // The digest of everything so far, in lower-case hexadecimal; call once.
  std::string hex();

 private:
  alignas(16) unsigned char state_[128];
};

// The signature library's own name, for the self-check's report.
inline constexpr const char* SIGNATURE_LIBRARY = "libsodium";
// Makes sure the verifier works (a known signature verifies, a changed one
// does not) and that every key of FEED_KEYS is a 32-byte key. Throws
// std::runtime_error with the reason.
void signature_library_check();

// Checks the maker's feed at server_url(): the newer release, nullopt for
// none, UpdateError with the message to show. `get` (tests) replaces the
// HTTPS request; any exception it throws means "not reached".
std::optional<UpdateInfo> find_update(const FeedGetter& get = {});
// The feed request: GET with the updater's User-Agent, `timeout` seconds to
// connect and per wait for data, redirects followed to https on any host,
// the body decoded and at most MAX_FEED_BYTES (installer.h).
FeedResponse _get(const std::string& url, double timeout = 15);

// Checks the feed of the server at `base`: the newer release, nullopt when
// there is no feed (404) or nothing newer, or UpdateError with the message to
// show. `get` fetches; `current` is the running version.
std::optional<UpdateInfo> find_update_at(const std::string& base, const FeedGetter& get,
                                         const std::string& current,
                                         const std::vector<std::string>& keys = FEED_KEYS);

}  // namespace vantrel
