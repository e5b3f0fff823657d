/*
 * Checks the feed code from its parts up to find_update_at: the signature and base64 helpers,
 * SHA-256, the signed text, the field checks and the messages shown. Signer makes a fresh key pair
 * and signs what feed_message returns, so the feeds are really signed and no fixed private key is
 * needed. The order of signing and changing decides what a test proves. A field changed after
 * signing must fail at the signature, and one changed before signing must fail at the field
 * checks. Requests are replaced by functions that return a ready answer.
 */
#include "updates/feed.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>

#include "testing/small_stack.h"

namespace vantrel {
namespace {

const std::string BASE = "https://updates.example.test";

// Reads two digits at a time. A single digit left at the end is dropped, and stoi throws for a
// pair that does not start with a hexadecimal digit.
std::string from_hex(const std::string& h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

std::string b64(const std::string& bin, int variant) {
  std::string out(sodium_base64_encoded_len(bin.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bin.data()), bin.size(),
                    variant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A signing key pair made for the test run.
struct Signer {
  // The key pair lives in the object, so pub and sign of one Signer belong together and two
  // Signers stand for two unrelated keys.
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  Signer() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  // The form that FEED_KEYS uses: 32 bytes become 43 characters without padding.
  std::string pub() const {
    return b64(std::string(reinterpret_cast<const char*>(pk), sizeof pk), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  }
  // The form of a feed's "sig" value, the standard alphabet with padding: 64 bytes become 88
  // characters.
  std::string sign(const std::string& msg) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sk);
    return b64(std::string(reinterpret_cast<const char*>(sig), sizeof sig), sodium_base64_VARIANT_ORIGINAL);
  }
};

// Passes every check of feed_ok but the signature, so a test can spoil one field and know what
// caused the refusal. min_edition is left out and signs as an empty line.
Json unsigned_feed(const std::string& version = "9.0.0") {
  Json m = Json::object();
  m["product"] = "vantrelpc";
  m["version"] = version;
  m["url"] = BASE + "/vantrelpc/VantrelPC-Setup-9.0.0.exe";
  m["sha256"] = std::string(64, 'a');
  m["size"] = 4096;
  m["notes"] = "Line one\nLine two";
  return m;
}

// A feed whose message cannot be built (an unreadable size) gets a
// signature of the right form that matches nothing.
Json signed_feed(const Signer& s, Json m) {
  try {
    // Call this after all other changes to the feed. "sig" itself is not part of the message, so a
    // signature that is already there does not matter.
    m["sig"] = s.sign(feed_message(m));
  } catch (const std::invalid_argument&) {
    m["sig"] = s.sign("unreadable");
  }
  return m;
}

TEST(Ed25519, Rfc8032FirstVector) {
  // RFC 8032, section 7.1, test 1: the empty message.
  std::string pub = b64(from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"),
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  std::string sig = from_hex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
  EXPECT_EQ(pub.size(), 43u);
  EXPECT_TRUE(ed25519_verify(pub, "", sig));
  EXPECT_FALSE(ed25519_verify(pub, "x", sig));
  std::string bad = sig;
  // Flips a single bit and keeps the length, so the refusal comes from the verification itself.
  bad[10] = static_cast<char>(bad[10] ^ 1);
  EXPECT_FALSE(ed25519_verify(pub, "", bad));
  // Wrong lengths and undecodable keys are a plain "no".
  EXPECT_FALSE(ed25519_verify(pub, "", sig.substr(0, 63)));
  // 41 characters are one over a whole group and cannot be decoded. The 31-byte key on the next
  // line decodes well and fails on its length.
  EXPECT_FALSE(ed25519_verify(pub.substr(0, 41), "", sig));
  EXPECT_FALSE(ed25519_verify(b64(std::string(31, 'k'), sodium_base64_VARIANT_URLSAFE_NO_PADDING), "", sig));
  EXPECT_FALSE(ed25519_verify("!!!", "", sig));
}

TEST(Base64, UrlAndLenientForms) {
  // Three bytes of 0xfb encode as "-_v7" in the URL alphabet and "+/v7" in the standard one, so
  // this key uses both characters in which the two differ.
  std::string key(32, '\xfb');
  std::string k43 = b64(key, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  EXPECT_EQ(b64url_decode(k43), key);
  // With its padding the text already has 44 characters, a multiple of four, and nothing is added.
  EXPECT_EQ(b64url_decode(k43 + "="), key);
  EXPECT_THROW(b64url_decode("abcde"), std::invalid_argument);  // one character over a group
  std::string std_form = b64(key, sodium_base64_VARIANT_ORIGINAL);
  EXPECT_EQ(b64_decode_lenient(std_form.substr(0, 20) + "\r\n " + std_form.substr(20)), key);
  // Takes off the closing "=". Unlike b64url_decode, this function adds no padding, so the last
  // group is incomplete.
  EXPECT_THROW(b64_decode_lenient(std_form.substr(0, std_form.size() - 1)), std::invalid_argument);
}

// The published known answers of SHA-256 (FIPS 180-2, appendix B), given
// whole and in pieces of sizes around the 64-byte block: the download feeds
// the digest chunk by chunk.
TEST(Sha256, KnownAnswersWholeAndInPieces) {
  const struct {
    std::string data, digest;
  } vectors[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(sha256_hex(v.data), v.digest) << v.data.size();
    // The largest piece exceeds the short texts and hands them over whole, while the million bytes
    // take four updates of that size. 55 is the longest text that fits in one block with its
    // padding.
    for (std::size_t piece : {1, 2, 3, 7, 55, 63, 64, 65, 1000, 262144}) {
      // A new object for each size, since hex ends the digest. For the empty text the loop makes
      // no update at all.
      Sha256 h;
      for (std::size_t at = 0; at < v.data.size(); at += piece) {
        h.update(v.data.data() + at, std::min(piece, v.data.size() - at));
      }
      EXPECT_EQ(h.hex(), v.digest) << v.data.size() << " bytes in pieces of " << piece;
    }
  }
}

TEST(FeedMessage, EightLinesWithTheNotesAsDigest) {
  Json m = unsigned_feed();
  // A size written as text has to give the same line as the number.
  m["size"] = "4096";
  // The two line breaks after 4096 enclose the empty line of the missing min_edition.
  std::string want = FEED_TAG + "\nvantrelpc\n9.0.0\n" + BASE + "/vantrelpc/VantrelPC-Setup-9.0.0.exe\n" +
                     std::string(64, 'a') + "\n4096\n\n" +
                     "6991ce0a6fcde71f7e4c492b1746e1f04727fe3b124691803aab99fccdb4d8c6";
  EXPECT_EQ(feed_message(m), want);
  // Missing, null and empty notes sign the same line; so do missing and null min_edition.
  Json a = unsigned_feed(), b = unsigned_feed(), c = unsigned_feed();
  // Three ways to have no notes: no key, null and an empty text. The third feed also has a null
  // min_edition, against a missing one in the first.
  a.erase("notes");
  b["notes"] = nullptr;
  c["notes"] = "";
  c["min_edition"] = nullptr;
  EXPECT_EQ(feed_message(a), feed_message(b));
  EXPECT_EQ(feed_message(a), feed_message(c));
  // The last line is then the digest of an empty text, not an empty line.
  EXPECT_EQ(feed_message(a).substr(feed_message(a).rfind('\n') + 1),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Json f = unsigned_feed();
  f["size"] = 4096.7;
  // 4096.7 is cut to 4096 and so signs the same message as the text "4096".
  EXPECT_EQ(feed_message(f), feed_message(m));
}

TEST(FeedOk, EverySignedFieldIsCovered) {
  Signer s;
  const std::vector<std::string> keys = {s.pub()};
  Json good = signed_feed(s, unsigned_feed());
  // Has to hold first: if the unchanged feed were refused, every refusal below would prove
  // nothing.
  ASSERT_TRUE(feed_ok(good, BASE, keys));

  // Each value is well formed and would pass the field checks, so only the signature, left as it
  // was, can refuse the feed.
  struct Change {
    const char* key;
    Json value;
  } const changes[] = {
      {"version", "9.0.1"},
      {"url", BASE + "/vantrelpc/Other.exe"},
      {"sha256", std::string(64, 'b')},
      {"size", 4097},
      {"notes", "Line one\nLine twO"},
      {"min_edition", "Pro"},
  };
  for (const auto& c : changes) {
    Json m = good;
    m[c.key] = c.value;
    EXPECT_FALSE(feed_ok(m, BASE, keys)) << c.key;
  }
  Json extra = good;
  // A field outside the eight lines does not break the signature. It is therefore not vouched for
  // either, and no code may rely on it as signed.
  extra["released"] = "2026-12-01";
  EXPECT_TRUE(feed_ok(extra, BASE, keys));
}

TEST(FeedOk, ChecksBeforeTheSignature) {
  Signer s;
  const std::vector<std::string> keys = {s.pub()};
  struct Case {
    const char* what;
    const char* key;
    Json value;
    bool want;
  } const cases[] = {
      {"upper-case .EXE", "url", BASE + "/vantrelpc/Setup.EXE", false},
      {"query", "url", BASE + "/vantrelpc/Setup.exe?x=1", false},
      {"beside the product path", "url", BASE + "/other/Setup.exe", false},
      {"sub-folder", "url", BASE + "/vantrelpc/stable/Setup.exe", true},
      {"upper-case digest", "sha256", std::string(64, 'A'), false},
      {"size 0", "size", 0, false},
      {"negative size", "size", -5, false},
      {"size 12a", "size", "12a", false},
      {"size as text", "size", "4096", true},
      {"size with fraction", "size", 4096.7, true},
      {"wrong product", "product", "VantrelPC", false},
  };
  for (const auto& c : cases) {
    Json m = unsigned_feed();
    m[c.key] = c.value;
    // Signed after the change, so the signature fits and the refusal comes from the field checks.
    // Size -5 shows it best: the message drops the sign and says 5, which verifies, yet the size
    // is not above zero.
    m = signed_feed(s, m);
    EXPECT_EQ(feed_ok(m, BASE, keys), c.want) << c.what;
  }
  Json no_sig = unsigned_feed();
  EXPECT_FALSE(feed_ok(no_sig, BASE, keys));
  no_sig["sig"] = "";
  EXPECT_FALSE(feed_ok(no_sig, BASE, keys));
  // Valid JSON that is no object gets a "no" before any field is looked up.
  EXPECT_FALSE(feed_ok(Json::array(), BASE, keys));
  EXPECT_FALSE(feed_ok(Json(nullptr), BASE, keys));
}

TEST(FeedOk, SignatureForms) {
  Signer first, second;
  Json m = signed_feed(second, unsigned_feed());
  // The signer's key is the second in the list, so a first key that does not match must not end
  // the search.
  EXPECT_TRUE(feed_ok(m, BASE, {first.pub(), second.pub()}));
  EXPECT_FALSE(feed_ok(m, BASE, {first.pub()}));
  EXPECT_FALSE(feed_ok(m, BASE, {}));
  std::string sig = m["sig"].get<std::string>();
  Json wrapped = m;
  // The line break is skipped in decoding, as in base64 text wrapped over several lines.
  wrapped["sig"] = sig.substr(0, 30) + "\n" + sig.substr(30);
  EXPECT_TRUE(feed_ok(wrapped, BASE, {second.pub()}));
  // The URL-safe alphabet is not the signature's: its characters are skipped.
  std::string url_form = sig;
  for (char& c : url_form) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  // The keys are new in each run, so a signature may happen to have neither "+" nor "/". Both
  // forms are then equal and there is nothing to check.
  if (url_form != sig) {
    Json u = m;
    u["sig"] = url_form;
    EXPECT_FALSE(feed_ok(u, BASE, {second.pub()}));
  }
}

TEST(FindUpdate, AnswersAndMessages) {
  Signer s;
  const std::vector<std::string> keys = {s.pub()};
  auto answer = [](long status, std::string body) {
    return [=](const std::string&) { return FeedResponse{status, body}; };
  };
  std::string asked;
  // Keeps the address that was asked for and answers 404, which has to come back as no update.
  auto recording = [&](const std::string& url) {
    asked = url;
    return FeedResponse{404, ""};
  };
  EXPECT_FALSE(find_update_at(BASE, recording, "1.1.4", keys).has_value());
  EXPECT_EQ(asked, BASE + "/vantrelpc/latest.json");

  // Returns the text of the UpdateError or a marker when there was none, so one comparison covers
  // both the kind of error and its wording.
  auto message = [&](const std::string& base, const FeedGetter& get) -> std::string {
    try {
      find_update_at(base, get, "1.1.4", keys);
    } catch (const UpdateError& e) {
      return e.what();
    }
    return "(no error)";
  };
  bool called = false;
  EXPECT_EQ(message("http://updates.example.test", [&](const std::string&) {
              called = true;
              return FeedResponse{200, "{}"};
            }),
            "The update server address must start with https://");
  // The address is judged before anything is fetched, so the request function must not have run.
  EXPECT_FALSE(called);
  EXPECT_EQ(message(BASE, [](const std::string&) -> FeedResponse { throw std::runtime_error("timed out"); }),
            "Can't reach the update server: timed out");
  EXPECT_EQ(message(BASE, answer(503, "")), "The update server answered 503.");
  EXPECT_EQ(message(BASE, answer(200, "<html>oops</html>")), "The update feed isn't valid JSON.");
  // An empty list is valid JSON, so it passes the parser and is refused by feed_ok with the
  // message about the signature.
  EXPECT_EQ(message(BASE, answer(200, "[]")), "The update feed (latest.json) is not signed correctly - ignored.");
  EXPECT_EQ(message(BASE, answer(200, "null")), "The update feed (latest.json) is not signed correctly - ignored.");
  // A bad signature is reported even for a version that is not newer.
  Json old_bad = signed_feed(s, unsigned_feed("1.0.0"));
  // Changed after signing, so the signature no longer fits.
  old_bad["notes"] = "changed";
  EXPECT_EQ(message(BASE, answer(200, old_bad.dump())),
            "The update feed (latest.json) is not signed correctly - ignored.");

  // The running version itself, an older one and a text that is no version all mean no update,
  // although each feed is signed correctly.
  for (const char* v : {"1.1.4", "1.1.3", "not a version"}) {
    Json m = signed_feed(s, unsigned_feed(v));
    EXPECT_FALSE(find_update_at(BASE, answer(200, m.dump()), "1.1.4", keys).has_value()) << v;
  }
  // A pre-release of 1.2.0 counts as newer than 1.1.4. The feed also leaves out the notes and
  // gives the size as text, and both must arrive as plain values.
  Json newer = unsigned_feed("1.2.0-beta.1");
  newer.erase("notes");
  newer["size"] = "4096";
  newer = signed_feed(s, newer);
  auto info = find_update_at(BASE, answer(200, newer.dump()), "1.1.4", keys);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->version, "1.2.0-beta.1");
  // The name comes from the address alone. It still says 9.0.0 here, since nothing compares it
  // with the version.
  EXPECT_EQ(info->file, "VantrelPC-Setup-9.0.0.exe");
  EXPECT_EQ(info->size, 4096);
  EXPECT_EQ(info->notes, "");
}

// The window checks the feed by itself on a job thread, which has 1 MiB of
// stack on Windows. A feed that nests a list deeply where a text belongs is
// refused there, and no such value is ever written out level by level.
TEST(FindUpdate, DeeplyNestedValuesAreRefusedOnAWindowsJobStack) {
  Signer s;
  const std::vector<std::string> keys = {s.pub()};
  const Json good = signed_feed(s, unsigned_feed());
  auto error_of = [&](const std::string& body) -> std::string {
    try {
      find_update_at(BASE, [&](const std::string&) { return FeedResponse{200, body}; }, "1.1.4", keys);
    } catch (const UpdateError& e) {
      return e.what();
    }
    return "(no error)";
  };
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  // Runs on a stack of the size a Windows thread gets, so code that recursed once per level would
  // run out of it here.
  vantrel::test::run_on_stack(vantrel::test::WINDOWS_THREAD_STACK, [&] {
    for (const char* key : {"sig", "url", "version"}) {
      std::string body = good.dump();
      // Takes off the closing brace, so that the same key can be added a second time with the
      // nested list as its value.
      body.pop_back();
      body += std::string(",\"") + key + "\":" + deep + "}";  // the later value counts
      // The message shows that the parser refused the body, before feed_ok saw any of it.
      EXPECT_EQ(error_of(body), "The update feed isn't valid JSON.") << key;
    }
    // Built in memory, past any reader: the checks say no without writing it.
    Json far = Json::array();
    Json* inner = &far;
    // emplace_back returns the list just added, so each round goes one level deeper without any
    // recursion.
    for (int i = 0; i < 100000; ++i) inner = &inner->emplace_back(Json::array());
    for (const char* key : {"sig", "url", "version", "notes"}) {
      Json m = good;
      // Moved in and moved back out at the end of the round. A copy would walk through all 100000
      // levels on this small stack.
      m[key] = std::move(far);
      // _s throws for the nested value, and feed_ok turns that into false. For version and notes
      // this happens only while the signed message is being built.
      EXPECT_FALSE(feed_ok(m, BASE, keys)) << key;
      EXPECT_THROW(_s(&m[key]), std::runtime_error) << key;
      far = std::move(m[key]);
    }
  });
  // A shallow list is still written as its compact text.
  const Json shallow = Json::parse(R"([1, ["a"], {"b": null}])");
  EXPECT_EQ(_s(&shallow), R"([1,["a"],{"b":null}])");
}

}  // namespace
}  // namespace vantrel
