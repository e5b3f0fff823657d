// The update feed with its signature check: any answer of the server gives
// a newer release, none, or UpdateError, never another error; a release is
// only ever one whose every field passed its check. The signing key of the
// check is made here from a fixed seed. An input whose first byte is odd is
// signed with it before it is answered (when it is a JSON object whose
// signed message can be made), so the checks after the signature are
// reached; otherwise the bytes after the first are the answer as they are.

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sysaccess/json_reader.h"
#include "updates/feed.h"
#include "updates/version_order.h"

using namespace vantrel;

namespace {

const std::string kBase = "https://updates.example.com";
const std::string kCurrent = "1.1.4";

struct Key {
  unsigned char pub[crypto_sign_PUBLICKEYBYTES];
  unsigned char sec[crypto_sign_SECRETKEYBYTES];
  std::string pub_b64url;
};

const Key& key() {
  static const Key k = [] {
    Key made{};
    FUZZ_CHECK(sodium_init() >= 0);
    unsigned char seed[crypto_sign_SEEDBYTES] = {7};
    crypto_sign_seed_keypair(made.pub, made.sec, seed);
    char text[sodium_base64_ENCODED_LEN(crypto_sign_PUBLICKEYBYTES,
                                        sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, made.pub, sizeof made.pub,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    made.pub_b64url = text;
    return made;
  }();
  return k;
}

// The answer signed, or unchanged when it cannot be.
std::string signed_answer(const std::string& body) {
  Json m;
  std::string msg;
  try {
    m = parse_json(body);
    if (!m.is_object()) return body;
    msg = feed_message(m);
  } catch (const std::exception&) {
    return body;
  }
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                       key().sec);
  char text[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, sig, sizeof sig, sodium_base64_VARIANT_ORIGINAL);
  m["sig"] = text;
  return m.dump();
}

bool lower_hex(const std::string& s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string body(fuzz::text_of(data + 1, size - 1));
  if (data[0] & 1) body = signed_answer(body);
  const FeedGetter get = [&](const std::string& url) {
    FUZZ_CHECK(url == kBase + "/vantrelpc/latest.json");
    return FeedResponse{200, body};
  };
  std::optional<UpdateInfo> found;
  try {
    found = find_update_at(kBase, get, kCurrent, {key().pub_b64url});
  } catch (const UpdateError&) {
    return 0;
  }
  if (!found) return 0;
  FUZZ_CHECK(is_newer(found->version, kCurrent));
  FUZZ_CHECK(found->url.rfind(kBase + "/vantrelpc/", 0) == 0);
  FUZZ_CHECK(!found->file.empty() && found->url.size() > found->file.size() &&
             found->url.compare(found->url.size() - found->file.size(), std::string::npos,
                                found->file) == 0);
  FUZZ_CHECK(found->file.find('/') == std::string::npos);
  FUZZ_CHECK(found->sha256.size() == 64 && lower_hex(found->sha256));
  FUZZ_CHECK(found->size > 0);
  // Under any other key the same answer is refused.
  bool refused = false;
  try {
    find_update_at(kBase, get, kCurrent, {"11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo"});
  } catch (const UpdateError&) {
    refused = true;
  }
  FUZZ_CHECK(refused);
  return 0;
}
