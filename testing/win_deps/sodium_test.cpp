// The cross-built libsodium: Ed25519 against a published test vector (the
// first of RFC 8032), the check that update signatures rest on.
#include <sodium.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Checks libsodium's Ed25519 in both directions against one fixed vector over an empty message:
// the known signature must verify, and the seed must reproduce the key and signature byte for
// byte. The hex constants pass through one decoder, and the fixture initialises the library before
// each test.
std::vector<unsigned char> from_hex(const std::string& hex) {
  std::vector<unsigned char> out(hex.size() / 2);
  size_t len = 0;
  if (sodium_hex2bin(out.data(), out.size(), hex.c_str(), hex.size(), nullptr, &len, nullptr) != 0) {
    // Records a failure without returning, since a fatal gtest assertion needs a void function.
    ADD_FAILURE() << "bad hex: " << hex;
  }
  out.resize(len);
  return out;
}

const std::string kSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
const std::string kPublic = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const std::string kSignature =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46b"
    "d25bf5f0595bbe24655141438e7a100b";

class Sodium : public testing::Test {
 protected:
  // sodium_init gives 1 when already initialised, as for a second test in one process, so only a
  // negative result fails.
  void SetUp() override { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(Sodium, VerifiesTheVectorAndRefusesAChangedSignatureOrMessage) {
  const auto pk = from_hex(kPublic);
  auto sig = from_hex(kSignature);
  // The verify call takes raw pointers without lengths for key and signature, so wrong sizes must
  // stop the test first.
  ASSERT_EQ(pk.size(), crypto_sign_PUBLICKEYBYTES);
  ASSERT_EQ(sig.size(), crypto_sign_BYTES);
  const unsigned char empty[1] = {0};

  EXPECT_EQ(crypto_sign_verify_detached(sig.data(), empty, 0, pk.data()), 0);
  // Length 1 makes the zero byte the message, so only the message differs.
  EXPECT_NE(crypto_sign_verify_detached(sig.data(), empty, 1, pk.data()), 0);
  // Flips one bit, e5 to e4; the message is empty again below.
  sig[0] ^= 1;
  EXPECT_NE(crypto_sign_verify_detached(sig.data(), empty, 0, pk.data()), 0);
}

TEST_F(Sodium, SigningFromTheSeedGivesTheVectorsKeyAndSignature) {
  const auto seed = from_hex(kSeed);
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  ASSERT_EQ(crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data()), 0);
  EXPECT_EQ(std::vector<unsigned char>(pk.begin(), pk.end()), from_hex(kPublic));

  std::array<unsigned char, crypto_sign_BYTES> sig{};
  const unsigned char empty[1] = {0};
  // Ed25519 signing is deterministic, so an exact comparison works.
  ASSERT_EQ(crypto_sign_detached(sig.data(), nullptr, empty, 0, sk.data()), 0);
  EXPECT_EQ(std::vector<unsigned char>(sig.begin(), sig.end()), from_hex(kSignature));
}

}  // namespace
