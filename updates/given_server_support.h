#pragma once
// A test's share of the loopback TLS server that ctest starts beside the
// updates tests (transport/testdata/tls_fixture.sh): the server's folder and
// base address, a folder of this test's own under its docroot (tests of other
// processes publish beside it at the same time), and an Ed25519 key pair the
// test signs its feeds with. Skips the test when no server was given.

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/given_tls_server.h"
#include "testing/temp_dir.h"

namespace vantrel::test {

struct GivenTlsServer : ::testing::Test {
  std::filesystem::path dir;  // the server's folder: ca.pem, base.txt, docroot/
  std::string server;         // its base address
  std::string mine;           // this test's folder under the docroot
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  TempDir tmp;

  void SetUp() override {
    const GivenTlsServerFolder given;
    if (!given.given()) GTEST_SKIP() << "no test server given";
    dir = given.dir;
    server = given.base;
    ASSERT_FALSE(server.empty()) << "no base.txt in " << dir;
    mine = tmp.path().filename().string();
    std::filesystem::create_directories(dir / "docroot" / mine / "vantrelpc");
    ASSERT_GE(sodium_init(), 0);
  }
  // Serves `bytes` as vantrelpc/`name` in this test's folder.
  void publish(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / "docroot" / mine / "vantrelpc" / name, std::ios::binary) << bytes;
  }
  // The public key in the form the build's feed keys take.
  std::string pub() const {
    char out[64];
    sodium_bin2base64(out, sizeof out, pk, sizeof pk, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return out;
  }
  // The signature of `msg` with the test's key, as a feed's "sig" holds it.
  std::string sign(const std::string& msg) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                         sk);
    char out[128];
    sodium_bin2base64(out, sizeof out, sig, sizeof sig, sodium_base64_VARIANT_ORIGINAL);
    return out;
  }
};

}  // namespace vantrel::test
