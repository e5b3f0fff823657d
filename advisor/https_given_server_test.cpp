// The HTTPS transport against the loopback TLS server that ctest starts
// beside it (testdata/tls_fixture.sh): the one way the Windows build, whose
// tests cannot start a server themselves under Wine, meets a real server
// through Schannel. The Linux build runs it the same way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "advisor/server.h"

namespace vantrel {
namespace {

// The transport against a TLS server that the caller runs (the loopback
// server of testdata/tls_server.py): for builds whose tests cannot start it
// themselves, such as the Windows build under Wine. VANTREL_TEST_TLS_DIR is
// the folder that testdata/tls_fixture.sh filled: base.txt with
// "https://localhost:PORT", ca.pem that signed the server's certificate and
// other_ca.pem that did not.
TEST(HttpsAgainstAGivenServer, AnswersTimeOutAndCertificates) {
  const char* dir = std::getenv("VANTREL_TEST_TLS_DIR");
  if (!dir) GTEST_SKIP() << "no test server given";
  std::string b;
  std::ifstream(std::string(dir) + "/base.txt") >> b;
  ASSERT_FALSE(b.empty()) << "no base.txt in " << dir;
  const std::string ca_path = std::string(dir) + "/ca.pem", other_path = std::string(dir) + "/other_ca.pem";
  const char* ca = ca_path.c_str();
  const char* other = other_path.c_str();
  EXPECT_EQ(http_json(b + "/case/okint/api/x", std::nullopt, 5, ca)["content"], "one");
  Json chat = http_json(b + "/case/method/api/v1/ai/chat", Json::object({{"a", 1}}), 5, ca);
  EXPECT_EQ(chat["content"], "POST 7");
  auto error_of = [&](const std::string& url, double timeout, const char* ca_file) {
    try {
      http_json(url, Json::object(), timeout, ca_file);
    } catch (const ServerError& e) {
      return std::string(e.what());
    }
    return std::string("<no error>");
  };
  EXPECT_EQ(error_of(b + "/case/nook404/api/x", 5, ca), "The server answered 404.");
  EXPECT_EQ(error_of(b + "/case/ok/api/x", 5, other).rfind("Can't reach " + b + "/case/ok: ", 0),
            0u);
  EXPECT_EQ(error_of(b + "/case/stall/api/x", 1, ca),
            "Can't reach " + b + "/case/stall: no data for 1 seconds (timed out)");
  EXPECT_EQ(error_of(b + "/case/redirect_http/api/x", 5, ca),
            "Can't reach " + b +
                "/case/redirect_http: the server redirected to another host or to plain http, "
                "which is refused");
}

}  // namespace
}  // namespace vantrel
