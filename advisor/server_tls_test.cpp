// The chat relay over the HTTPS transport against a real TLS server on
// loopback, with certificate authorities made for this run only.

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "advisor/server.h"
#include "testing/temp_dir.h"
#include "transport/tls_test_support.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

using test::make_ca;
using test::TlsServer;

class HttpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() /
                        ("vantrel_https_" + std::to_string(getpid())));
    make_ca(*dir_ / "good", "Vantrel Test CA", "localhost");
    make_ca(*dir_ / "evil", "Untrusted Test CA", "localhost");
    // Signed by the trusted CA, but for another name.
    make_ca(*dir_ / "othername", "Unused CA", "otherhost", *dir_ / "good");
    server_ = new TlsServer(*dir_ / "srv-good", *dir_ / "good");
  }
  static void TearDownTestSuite() {
    delete server_;
    std::error_code ec;
    fs::remove_all(*dir_, ec);
    delete dir_;
  }
  void SetUp() override { ASSERT_GT(server_->port(), 0) << "the test server did not start"; }

  static fs::path ca() { return *dir_ / "good" / "ca.pem"; }
  void set_server(const std::string& url) {
    fs::create_directories(tmp.data());
    std::ofstream(tmp.data() / "settings.json") << Json::object({{"LicServer", url}}).dump();
  }
  // The chat relay as the program runs it, but trusting the test CA.
  ServerClient client(double timeout = 5, const fs::path& ca_file = ca()) {
    return ServerClient(
        [=](const std::string& url, const std::optional<Json>& body, double) {
          return http_json(url, body, timeout, ca_file);
        },
        "tok-\xC3\xA9");
  }
  std::string chat_error(ServerClient c) {
    try {
      c.ai_chat(msgs);
    } catch (const ServerError& e) {
      return e.what();
    }
    return "<no error>";
  }
  std::size_t seen() const { return server_->requests().size(); }

  static fs::path* dir_;
  static TlsServer* server_;
  test::TempDir tmp;
  Json msgs = Json::parse(R"([{"role":"system","content":"s"},{"role":"user","content":"caf\u00e9"}])");
};
fs::path* HttpsTest::dir_ = nullptr;
TlsServer* HttpsTest::server_ = nullptr;

TEST_F(HttpsTest, ChatRequestOnTheWire) {
  set_server(server_->base("ok") + "//");
  EXPECT_EQ(client().ai_chat(msgs), R"({"summary": "s", "picks": []})");
  Json r = server_->requests().back();
  EXPECT_EQ(r["method"], "POST");
  EXPECT_EQ(r["path"], "/case/ok/api/v1/ai/chat");
  std::vector<std::string> names;
  for (const auto& h : r["headers"]) names.push_back(h[0]);
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("Host", "User-Agent", "Content-Type",
                                                     "Content-Length", "Accept-Encoding"));
  for (const auto& h : r["headers"]) {
    if (h[0] == "User-Agent") {
      EXPECT_EQ(h[1], "Brindlecor-VantrelPC/1.1.4");
    }
    if (h[0] == "Accept-Encoding") {
      EXPECT_EQ(h[1], "gzip, deflate");
    }
    if (h[0] == "Content-Type") {
      EXPECT_EQ(h[1], "application/json");
    }
  }
  EXPECT_EQ(r["body"],
            "{\"messages\":[{\"role\":\"system\",\"content\":\"s\"},{\"role\":\"user\","
            "\"content\":\"caf\xC3\xA9\"}],\"temperature\":0.2,\"token\":\"tok-\xC3\xA9\"}");

  // A GET carries no body and no content type.
  Json got = http_json(server_->base("okint") + "/api/x", std::nullopt, 5, ca());
  EXPECT_EQ(got["content"], "one");
  Json g = server_->requests().back();
  EXPECT_EQ(g["method"], "GET");
  names.clear();
  for (const auto& h : g["headers"]) names.push_back(h[0]);
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("Host", "User-Agent", "Accept-Encoding"));
}

TEST_F(HttpsTest, EveryAnswerOfTheRelay) {
  const std::string na = "Zephyl Chat is not available right now - try again later.";
  struct Case {
    std::string name, result;  // result: reply text, or "!" + error
  };
  const std::vector<Case> cases = {
      {"okint", "one"},
      {"utf8", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {"okfalse", "!Your licence has expired."},
      {"okfalse_nomsg", "!" + na},
      {"nook404", "!The server answered 404."},
      {"html502", "!The server answered 502 with something that isn't JSON."},
      {"empty", "!The server answered 200 with something that isn't JSON."},
      {"deep", "!The server answered 200 with something that isn't JSON."},
      {"list", "!" + na},
      {"emptycontent", "!Zephyl Chat sent back an empty answer."},
      // The server's texts keep their lines.
      {"quota", "!Quota used up.\nTry tomorrow."},
      {"lines", "Line one.\n\tIndented\r\nlast"},
      // Coded answers are decoded.
      {"gz.utf8", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {"df.okint", "one"},
      {"gz.okfalse", "!Your licence has expired."},
      {"gz.html502", "!The server answered 502 with something that isn't JSON."},
      // An answer up to the bound is read; one byte more is refused as a
      // failed request, also when it came small and coded.
      {"big/4194304", std::string(4194304 - 27, 'x')},
      {"big/4194305", "!Can't reach " + server_->base("big/4194305") +
                          ": the answer is bigger than 4 MiB, which is refused"},
      {"gz.big/4194305", "!Can't reach " + server_->base("gz.big/4194305") +
                             ": the answer is bigger than 4 MiB, which is refused"},
  };
  for (const auto& c : cases) {
    set_server(server_->base(c.name));
    if (c.result[0] == '!') {
      EXPECT_EQ(chat_error(client()), c.result.substr(1)) << c.name;
    } else {
      EXPECT_EQ(client().ai_chat(msgs), c.result) << c.name;
    }
  }
}

TEST_F(HttpsTest, StalledServerTimesOutButADripDoesNot) {
  set_server(server_->base("stall"));
  auto t0 = std::chrono::steady_clock::now();
  std::string err = chat_error(client(1));
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(err, "Can't reach " + server_->base("stall") + ": no data for 1 seconds (timed out)");
  EXPECT_LT(took.count(), 2.9);

  // 36 bytes, 4 every 0.3 s: nearly 3 s in all, no wait longer than 1 s.
  set_server(server_->base("drip"));
  EXPECT_EQ(client(1).ai_chat(msgs), "dripped");
}

TEST_F(HttpsTest, DroppedConnectionAndRefusedPort) {
  set_server(server_->base("drop"));
  std::string err = chat_error(client());
  EXPECT_EQ(err.rfind("Can't reach " + server_->base("drop") + ": ", 0), 0u) << err;

  // A port nobody listens on: the port of a socket just closed.
  set_server("https://localhost:1/case/ok");
  err = chat_error(client());
  EXPECT_EQ(err.rfind("Can't reach https://localhost:1/case/ok: ", 0), 0u) << err;
}

TEST_F(HttpsTest, UntrustedOrMisnamedCertificatesAreRefused) {
  for (const char* which : {"evil", "othername"}) {
    TlsServer other(*dir_ / (std::string("srv-") + which), *dir_ / which);
    ASSERT_GT(other.port(), 0);
    set_server(other.base("ok"));
    std::string err = chat_error(client());
    EXPECT_EQ(err.rfind("Can't reach " + other.base("ok") + ": ", 0), 0u) << err;
    EXPECT_TRUE(other.requests().empty()) << which;
  }
  // Only the given file counts: the system's own places for certificates,
  // pointed at the trusted CA, change nothing.
  set_server(server_->base("ok"));
  setenv("SSL_CERT_FILE", ca().c_str(), 1);
  setenv("SSL_CERT_DIR", ca().parent_path().c_str(), 1);
  std::string err = chat_error(client(5, *dir_ / "evil" / "ca.pem"));
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  EXPECT_EQ(err.rfind("Can't reach ", 0), 0u) << err;
  // The bundle beside the executable does not hold the test CA either.
  set_server(server_->base("ok"));
  std::size_t before = seen();
  EXPECT_EQ(chat_error(client(5, {})).rfind("Can't reach ", 0), 0u);
  EXPECT_EQ(seen(), before);
}

TEST_F(HttpsTest, RedirectsOnlyToHttpsOnTheSameHost) {
  for (const char* c : {"redirect_http", "redirect_host"}) {
    set_server(server_->base(c));
    std::size_t before = seen();
    std::string err = chat_error(client());
    EXPECT_EQ(err, "Can't reach " + server_->base(c) +
                       ": the server redirected to another host or to plain http, which is "
                       "refused")
        << c;
    EXPECT_EQ(seen(), before + 1) << c;  // the redirect itself, nothing after it
  }

  // Not to another port of the same host either, where another server may
  // listen.
  {
    TlsServer other(*dir_ / "srv-port", *dir_ / "good");
    ASSERT_GT(other.port(), 0);
    const std::string c = "redirect_port/" + std::to_string(other.port());
    set_server(server_->base(c));
    EXPECT_EQ(chat_error(client()),
              "Can't reach " + server_->base(c) +
                  ": the server redirected to another host or to plain http, which is refused");
    EXPECT_TRUE(other.requests().empty());
  }

  // A redirect's body, such as the page that web servers send along, coded
  // or not, is read and dropped under the answer's bound.
  for (const char* c :
       {"redirect_page", "gz.redirect_page", "df.redirect_page", "redirect_big/4194304"}) {
    set_server(server_->base(c));
    EXPECT_EQ(client().ai_chat(msgs), R"({"summary": "s", "picks": []})") << c;
  }
  for (const char* c : {"redirect_big/4194305", "gz.redirect_big/4194305", "redirect_endless"}) {
    set_server(server_->base(c));
    EXPECT_EQ(chat_error(client()), "Can't reach " + server_->base(c) +
                                        ": the answer is bigger than 4 MiB, which is refused")
        << c;
  }

  set_server(server_->base("redirect_same"));
  EXPECT_EQ(client().ai_chat(msgs), R"({"summary": "s", "picks": []})");
  auto reqs = server_->requests();
  ASSERT_GE(reqs.size(), 2u);
  EXPECT_EQ(reqs.back()["method"], "POST");  // 307 keeps the method and body
  EXPECT_EQ(reqs.back()["body"], reqs[reqs.size() - 2]["body"]);

  set_server(server_->base("redirect_post"));
  EXPECT_EQ(client().ai_chat(msgs), "GET 0");  // 302 goes on as a GET

  set_server(server_->base("redirect_loop"));
  EXPECT_EQ(chat_error(client()), "Can't reach " + server_->base("redirect_loop") +
                                      ": too many redirects");
}

TEST_F(HttpsTest, NoCredentialsInMessages) {
  for (const char* c : {"stall", "redirect_http", "nook404"}) {
    set_server(server_->base(c, "bob:s3cret@"));
    std::string err = chat_error(client(1));
    EXPECT_EQ(err.find("s3cret"), std::string::npos) << err;
    EXPECT_EQ(err.find("bob"), std::string::npos) << err;
  }
  set_server("https://bob:s3cret@localhost:1/case/ok");
  std::string err = chat_error(client(1));
  EXPECT_EQ(err.find("s3cret"), std::string::npos) << err;
  EXPECT_EQ(err.rfind("Can't reach https://localhost:1/case/ok: ", 0), 0u) << err;
}

}  // namespace
}  // namespace vantrel
