/*
 * Decides whether a fetched feed names a newer release that one of the accepted keys has signed.
 * find_update_at fetches and parses the feed, feed_ok checks its fields and rebuilds the signed
 * text through feed_message, and ed25519_verify compares that text with the signature. Only then
 * are the versions compared and an UpdateInfo made. Field values are read through _s and
 * whole_number in both the checking and the result, so what is returned is read just as it was
 * signed. The calls into libsodium depend on sodium_ready having succeeded first.
 */
#include "updates/feed.h"

#include <sodium.h>

#include <cmath>
#include <limits>

#include "advisor/loose_json.h"
#include "sysaccess/json_reader.h"
#include "updates/version_order.h"

#ifndef VANTREL_FEED_TAG
// feed_message writes this as its first line, so a build with another tag refuses feeds signed
// under this one.
#define VANTREL_FEED_TAG "VPCFEED1"
#endif
#ifndef VANTREL_FEED_KEYS
// May list several keys, parted as split_keys describes.
#define VANTREL_FEED_KEYS ""
#endif

namespace vantrel {

namespace {

// Splits at commas, semicolons and spaces. The comma added at the end pushes out the last key, and
// empty parts are dropped: "a, b;c" gives a, b and c.
std::vector<std::string> split_keys(const std::string& list) {
  std::vector<std::string> keys;
  std::string cur;
  for (char c : list + ",") {
    if (c == ',' || c == ';' || c == ' ') {
      if (!cur.empty()) keys.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return keys;
}

// The pointer leads into m and is good only while m lives and is not changed. nullptr means the
// key is missing.
const Json* member(const Json& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? nullptr : &*it;
}

// The whole-number value of "size": an integer as it is, a fraction cut
// toward zero, a text holding a decimal integer. Throws for anything else.
std::int64_t whole_number(const Json* v) {
  // A missing or null size counts as 0; feed_ok then refuses it because a size must be above zero.
  if (v == nullptr || v->is_null()) return 0;
  // Asked before is_number_integer, which is true for unsigned values as well: a number above the
  // signed limit would otherwise be converted without the range check.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw std::invalid_argument("size out of range");
    }
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    double d = std::trunc(v->get<double>());
    // The bound lies a little below 2^63 (about 9.22e18), so the cast that follows stays within
    // the range of the integer.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) throw std::invalid_argument("size out of range");
    return static_cast<std::int64_t>(d);
  }
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    std::size_t i = 0, end = s.size();
    while (i < end && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    while (end > i && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\n' || s[end - 1] == '\r')) --end;
    bool neg = false;
    // One sign at most, and the test after it refuses a text that holds nothing else, such as "-"
    // or blanks.
    if (i < end && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i == end) throw std::invalid_argument("size is no number");
    std::int64_t n = 0;
    for (; i < end; ++i) {
      if (s[i] < '0' || s[i] > '9') throw std::invalid_argument("size is no number");
      // Tests before multiplying, so n never overflows. With n = 922337203685477580 the digit 7
      // still fits and gives the largest 64-bit value; the digit 8 is refused.
      if (n > (std::numeric_limits<std::int64_t>::max() - (s[i] - '0')) / 10) {
        throw std::invalid_argument("size out of range");
      }
      n = n * 10 + (s[i] - '0');
    }
    return neg ? -n : n;
  }
  throw std::invalid_argument("size is no number");
}

// The name must have something before a lower-case ".exe", so ".exe" alone fails. A query such as
// "Setup.exe?x=1" fails as well, because the text then ends differently.
bool installer_name_ok(const std::string& name) {
  if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".exe") != 0) return false;
  for (char c : name.substr(0, name.size() - 4)) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Capitals are refused here, although UpdateInfo would lower them: a feed has to write its digest
// in lower case.
bool digest_ok(const std::string& d) {
  if (d.size() != 64) return false;
  for (char c : d) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Runs sodium_init once, on the first call, and remembers the answer, a failure included. A result
// of 1 means that the library was already started, hence the test for 0 or more.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string after_last_slash(const std::string& s) {
  auto p = s.rfind('/');
  return p == std::string::npos ? s : s.substr(p + 1);
}

}  // namespace

const std::string FEED_TAG = VANTREL_FEED_TAG;
const std::vector<std::string> FEED_KEYS = split_keys(VANTREL_FEED_KEYS);

// file is cut from the member url, not from the argument, which has been moved from by then. This
// needs url to be declared before file in the class, since members are set in that order.
UpdateInfo::UpdateInfo(std::string version_, std::string url_, std::string sha256_, std::int64_t size_,
                       std::string notes_)
    : version(std::move(version_)),
      url(std::move(url_)),
      sha256(std::move(sha256_)),
      size(size_),
      notes(std::move(notes_)),
      file(after_last_slash(url)) {
  // sha256_hex gives lower-case text, so a digest in capitals would never compare equal without
  // this.
  for (char& c : sha256) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// A number and a string of the same digits give the same text: 5 and "5" both become 5, and the
// signature cannot tell them apart.
std::string _s(const Json* v) {
  if (v == nullptr || v->is_null()) return "";
  if (v->is_string()) return v->get<std::string>();
  // The depth is measured before anything is written: writing recurses once
  // per level.
  return dump_json(*v);
}

static_assert(sizeof(crypto_hash_sha256_state) <= 128, "Sha256 keeps the state inline");

Sha256::Sha256() {
  if (!sodium_ready()) throw std::runtime_error("libsodium could not start");
  crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(state_));
}

void Sha256::update(const void* data, std::size_t n) {
  crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_),
                            static_cast<const unsigned char*>(data), n);
}

// Finishing uses up the hash state, so a further update or hex would not continue the same digest.
// The text buffer holds two digits for each of the 32 bytes and the closing NUL.
std::string Sha256::hex() {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_), out);
  char text[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(text, sizeof text, out, sizeof out);
  return text;
}

std::string sha256_hex(const std::string& data) {
  Sha256 h;
  h.update(data.data(), data.size());
  return h.hex();
}

std::string feed_message(const Json& m) {
  std::int64_t size = whole_number(member(m, "size"));
  std::string lines = FEED_TAG;
  for (const char* key : {"product", "version", "url", "sha256"}) lines += "\n" + _s(member(m, key));
  lines += "\n" + std::to_string(size < 0 ? -size : size);
  lines += "\n" + _s(member(m, "min_edition"));
  lines += "\n" + sha256_hex(_s(member(m, "notes")));
  return lines;
}

std::string b64_decode_lenient(const std::string& s) {
  std::string kept;
  for (char c : s) {
    bool in = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '/' || c == '=';
    if (in) kept += c;
  }
  if (!sodium_ready()) throw std::invalid_argument("libsodium could not start");
  // Room for the whole groups and one more: a signature of 88 characters gets 69 bytes and fills
  // 64. The string is cut to the real length afterwards.
  std::string out(kept.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Decoding can stop early, for instance at padding in the middle, so the end pointer must also
  // have reached the last kept character.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), kept.data(), kept.size(),
                        nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != kept.data() + kept.size()) {
    throw std::invalid_argument("not valid base64");
  }
  out.resize(len);
  return out;
}

std::string b64url_decode(const std::string& s) {
  std::string t = s;
  // Turns the URL alphabet into the standard one and fills up the last group. A 32-byte key has 43
  // characters and gets one "="; a length of 4n + 1 gets three and is then refused by the decoder.
  for (char& c : t) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (t.size() % 4 != 0) t += '=';
  return b64_decode_lenient(t);
}

bool ed25519_verify(const std::string& pub_b64url, const std::string& msg, const std::string& sig) {
  try {
    if (!sodium_ready()) return false;
    std::string pub = b64url_decode(pub_b64url);
    // libsodium takes bare pointers and reads 32 bytes of key and 64 of signature, so both lengths
    // must be right before the call.
    if (pub.size() != crypto_sign_PUBLICKEYBYTES || sig.size() != crypto_sign_BYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                       reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                                       reinterpret_cast<const unsigned char*>(pub.data())) == 0;
  } catch (...) {
    return false;
  }
}

// A value of the wrong kind, a bad size or broken base64 ends in an exception below, and the catch
// turns each of them into a plain "no".
bool feed_ok(const Json& m, const std::string& base, const std::vector<std::string>& keys) {
  try {
    if (!m.is_object()) return false;
    const Json* product = member(m, "product");
    if (product == nullptr || !product->is_string() || product->get<std::string>() != PRODUCT) return false;
    const Json* sig = member(m, "sig");
    if (sig == nullptr || sig->is_null() || _s(sig).empty()) return false;
    std::string url = _s(member(m, "url"));
    // The slash after the product belongs to the prefix, so a folder whose name merely starts with
    // the product id does not match. Sub-folders are accepted.
    std::string prefix = base + "/" + PRODUCT + "/";
    if (url.compare(0, prefix.size(), prefix) != 0) return false;
    if (!installer_name_ok(after_last_slash(url))) return false;
    if (!digest_ok(_s(member(m, "sha256")))) return false;
    if (whole_number(member(m, "size")) <= 0) return false;
    std::string raw_sig = b64_decode_lenient(_s(sig));
    std::string msg = feed_message(m);
    // One matching key is enough. With an empty list nothing can match and every feed is refused.
    for (const std::string& key : keys) {
      if (ed25519_verify(key, msg, raw_sig)) return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

void signature_library_check() {
  if (!sodium_ready()) throw std::runtime_error("libsodium could not start.");
  // RFC 8032, section 7.1, test 1 (the empty message).
  static const char* pub = "11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo";
  static const unsigned char sig[64] = {
      0xe5, 0x56, 0x43, 0x00, 0xc3, 0x60, 0xac, 0x72, 0x90, 0x86, 0xe2, 0xcc, 0x80, 0x6e, 0x82, 0x8a,
      0x84, 0x87, 0x7f, 0x1e, 0xb8, 0xe5, 0xd9, 0x74, 0xd8, 0x73, 0xe0, 0x65, 0x22, 0x49, 0x01, 0x55,
      0x5f, 0xb8, 0x82, 0x15, 0x90, 0xa3, 0x3b, 0xac, 0xc6, 0x1e, 0x39, 0x70, 0x1c, 0xf9, 0xb4, 0x6b,
      0xd2, 0x5b, 0xf5, 0xf0, 0x59, 0x5b, 0xbe, 0x24, 0x65, 0x51, 0x41, 0x43, 0x8e, 0x7a, 0x10, 0x0b};
  std::string s(reinterpret_cast<const char*>(sig), sizeof sig);
  // Both halves are needed: a verifier that refuses everything fails the first, one that accepts
  // everything fails the second.
  if (!ed25519_verify(pub, "", s) || ed25519_verify(pub, "x", s)) {
    throw std::runtime_error("libsodium does not verify signatures correctly.");
  }
  if (FEED_KEYS.empty()) throw std::runtime_error("this build has no update signing key.");
  for (const std::string& k : FEED_KEYS) {
    // Stays empty when the key cannot be decoded, so the length test below reports that case too.
    std::string raw;
    try {
      raw = b64url_decode(k);
    } catch (const std::exception&) {
    }
    if (raw.size() != 32) throw std::runtime_error("the update signing key " + k + " is not a 32-byte key.");
  }
}

std::optional<UpdateInfo> find_update_at(const std::string& base, const FeedGetter& get,
                                         const std::string& current, const std::vector<std::string>& keys) {
  if (base.rfind("https://", 0) != 0) throw UpdateError("The update server address must start with https://");
  FeedResponse r;
  try {
    r = get(base + "/" + PRODUCT + "/latest.json");
  } catch (const std::exception& e) {
    throw UpdateError(std::string("Can't reach the update server: ") + e.what());
  }
  // No feed on the server counts as no update, not as an error.
  if (r.status == 404) return std::nullopt;
  if (r.status != 200) throw UpdateError("The update server answered " + std::to_string(r.status) + ".");
  Json m;
  try {
    m = parse_json(r.body);
  } catch (const std::exception&) {
    throw UpdateError("The update feed isn't valid JSON.");
  }
  // Stands before the version comparison, so a badly signed feed is reported even when it names an
  // old release.
  if (!feed_ok(m, base, keys)) throw UpdateError("The update feed (latest.json) is not signed correctly - ignored.");
  std::string version = _s(member(m, "version"));
  if (!is_newer(version, current)) return std::nullopt;
  // These reads cannot fail on a bad value any more: feed_message has read the same fields through
  // the same functions inside feed_ok.
  return UpdateInfo(version, _s(member(m, "url")), _s(member(m, "sha256")), whole_number(member(m, "size")),
                    _s(member(m, "notes")));
}

}  // namespace vantrel
