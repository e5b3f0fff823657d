// The chat relay's requests over the HTTPS transport against the loopback TLS
// server that ctest starts beside it (transport/testdata/tls_fixture.sh): the
// one way the Windows build, whose tests cannot start a server themselves
// under Wine, meets a real server through Schannel. The Linux build runs it
// the same way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "advisor/server.h"
#include "testing/given_tls_server.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

// The server's folder, and the logged request whose path is `path` (null
// when there is none).
struct GivenServer : test::GivenTlsServerFolder {
  Json request(const std::string& path) const {
    for (const Json& r : logged(path)) {
      if (r.value("path", "") == path) return r;
    }
    return nullptr;
  }
};

// The transport against a TLS server that the caller runs (the loopback
// server of transport/testdata/tls_server.py): for builds whose tests cannot
// start it themselves, such as the Windows build under Wine.
TEST(HttpsAgainstAGivenServer, AnswersTimeOutAndCertificates) {
  const GivenServer server;
  if (!server.given()) GTEST_SKIP() << "no test server given";
  const std::string& b = server.base;
  const std::string dir = server.dir.string();
  ASSERT_FALSE(b.empty()) << "no base.txt in " << dir;
  const std::string ca_path = dir + "/ca.pem", other_path = dir + "/other_ca.pem";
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
  // The relay carries the PC's facts: only to https on the same host and
  // port.
  for (const char* c : {"redirect_http", "redirect_host", "redirect_port/1"}) {
    EXPECT_EQ(error_of(b + "/case/" + c + "/api/x", 5, ca),
              "Can't reach " + b + "/case/" + c +
                  ": the server redirected to another host or to plain http, which is refused");
  }
}

TEST(HttpsAgainstAGivenServer, CodedAnswersLinesAndTheSizeBound) {
  const GivenServer server;
  if (!server.given()) GTEST_SKIP() << "no test server given";
  const std::string& b = server.base;
  ASSERT_FALSE(b.empty()) << "no base.txt in " << server.dir;
  const std::string ca = (server.dir / "ca.pem").string();
  // This run's own mark on its requests, to find them in the shared log.
  const std::string mark = "?run=" + std::to_string(std::random_device{}());

  const std::string path = "/case/gz.okint/api/x" + mark;
  EXPECT_EQ(http_json(b + path, std::nullopt, 5, ca)["content"], "one");
  const Json logged = server.request(path);
  ASSERT_TRUE(logged.is_object()) << path;
  std::string asked;
  for (const auto& h : logged["headers"]) {
    if (h[0] == "Accept-Encoding") asked = h[1];
  }
  EXPECT_EQ(asked, "gzip, deflate");

  // The chat relay as the program runs it, at base + "/case/" + `c`: the
  // reply text, or "!" and the error.
  test::TempDir tmp;
  auto chat = [&](const std::string& c) {
    std::filesystem::create_directories(tmp.data());
    std::ofstream(tmp.data() / "settings.json")
        << Json::object({{"LicServer", b + "/case/" + c}}).dump();
    ServerClient client([&](const std::string& url, const std::optional<Json>& body, double) {
      return http_json(url, body, 5, ca);
    });
    try {
      return client.ai_chat(Json::array());
    } catch (const ServerError& e) {
      return "!" + std::string(e.what());
    }
  };
  const struct {
    std::string c, result;
  } cases[] = {
      {"quota", "!Quota used up.\nTry tomorrow."},
      {"lines", "Line one.\n\tIndented\r\nlast"},
      {"gz.utf8", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {"df.ok", R"({"summary": "s", "picks": []})"},
      {"df.quota", "!Quota used up.\nTry tomorrow."},
      // A redirect's page, coded or not, is read and dropped.
      {"redirect_page", R"({"summary": "s", "picks": []})"},
      {"gz.redirect_page", R"({"summary": "s", "picks": []})"},
      {"big/4194304", std::string(4194304 - 27, 'x')},
      {"gz.big/4194305", "!Can't reach " + b +
                             "/case/gz.big/4194305: the answer is bigger than 4 MiB, which is refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(chat(c.c), c.result) << c.c;
}

// The CA bundle is read from a folder of any name: the Windows libcurl would
// take a file name in the ANSI code page, which cannot name every folder.
TEST(HttpsAgainstAGivenServer, ACaBundleInAFolderOfAnyName) {
  const GivenServer server;
  if (!server.given()) GTEST_SKIP() << "no test server given";
  ASSERT_FALSE(server.base.empty()) << "no base.txt in " << server.dir;
  test::TempDir tmp;
  const std::filesystem::path folder =
      tmp.path() / std::filesystem::path(u8"Jos\u00e9_\u00dcn\u00ef");
  std::filesystem::create_directories(folder);
  for (const char* ca : {"ca.pem", "other_ca.pem"}) {
    std::filesystem::copy_file(server.dir / ca, folder / ca);
  }
  const std::string url = server.base + "/case/okint/api/x";
  EXPECT_EQ(http_json(url, std::nullopt, 5, folder / "ca.pem")["content"], "one");
  // And a server of another CA is still refused.
  try {
    http_json(url, std::nullopt, 5, folder / "other_ca.pem");
    ADD_FAILURE() << "a server of another CA was trusted";
  } catch (const ServerError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Can't reach " + server.base + "/case/okint: ", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace vantrel
