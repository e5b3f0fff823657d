// The HTTPS transport itself against a real TLS server on loopback, with a
// certificate authority made for this run only: abandoning a request,
// streaming, the size bound, a redirect's body, the CA bundle's place. What
// the chat relay makes of the transport's answers and errors is tested with
// the relay.

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "transport/http_client.h"
#include "transport/tls_test_support.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class HttpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tls_ = new test::LoopbackTls("vantrel_transport_");
    server_ = &tls_->server();
  }
  static void TearDownTestSuite() {
    delete tls_;
    tls_ = nullptr;
  }
  void SetUp() override { ASSERT_GT(server_->port(), 0) << "the test server did not start"; }

  static fs::path ca() { return tls_->ca(); }

  static test::LoopbackTls* tls_;
  static const test::TlsServer* server_;
};
test::LoopbackTls* HttpsTest::tls_ = nullptr;
const test::TlsServer* HttpsTest::server_ = nullptr;

TEST_F(HttpsTest, AnAbandonedRequestStopsWithinASecondAndOnlyOnItsThread) {
  // The server answers after 30 s; the request would wait 300.
  HttpRequest req;
  req.url = server_->base("stall") + "/api/x";
  req.headers = {{"X-Stall", "30"}};
  req.read_timeout = 300;
  req.ca_file = ca();
  // Another thread's request, which the server holds open until this
  // thread's own has been abandoned, and which then ends while the scope
  // still abandons: it is not the scope's.
  const std::string name = "abandon" + std::to_string(std::random_device{}());
  HttpRequest held = req;
  held.url = server_->base("hold/" + name) + "/api/x";
  held.headers = {};
  long other = 0;
  std::thread elsewhere([&] {
    try {
      other = http_request(held).status;
    } catch (const HttpError& e) {
      ADD_FAILURE() << "the other thread's request: " << e.what();
    }
  });
  std::atomic<bool> gone{false};
  const auto t0 = std::chrono::steady_clock::now();
  std::thread giver_up([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    gone = true;
  });
  std::string err;
  std::chrono::duration<double> took{};
  {
    HttpAbandonScope scope([&] { return gone.load(); });
    try {
      http_request(req);
    } catch (const HttpError& e) {
      err = e.what();
    }
    took = std::chrono::steady_clock::now() - t0;
    // Released from a third thread, as this one's requests are abandoned.
    std::thread releaser([&] {
      HttpRequest release = held;
      release.url = server_->base("release/" + name) + "/api/x";
      try {
        http_request(release);
      } catch (const HttpError& e) {
        ADD_FAILURE() << "the release: " << e.what();
      }
    });
    releaser.join();
    elsewhere.join();
  }
  giver_up.join();
  EXPECT_EQ(err, "the request was abandoned");
  EXPECT_LT(took.count(), 2.5);
  EXPECT_EQ(other, 200);
  // Without a scope nothing is abandoned.
  EXPECT_FALSE(HttpAbandonScope::abandoned_here());
}

TEST_F(HttpsTest, TheSizeBoundCountsTheBytesNotYetHandedOn) {
  // Bytes wait in the transport until a piece is full; a body one byte over
  // the bound is refused also when none of it has been handed on yet.
  struct Case {
    std::string form;
    std::uint64_t n;
    std::size_t chunk;
    bool taken;
  } const cases[] = {
      {"bytes", 100001, 262144, false},    {"bytes", 100000, 262144, true},
      {"gz.bytes", 100001, 262144, false}, {"gz.bytes", 100000, 262144, true},
      {"bytes", 100001, 4096, false},      {"bytes", 100000, 4096, true},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    req.url = server_->base(c.form) + "?n=" + std::to_string(c.n);
    req.redirects = Redirects::none;
    req.max_body = 100000;
    req.ca_file = ca();
    std::uint64_t got = 0;
    std::string err;
    try {
      http_stream(req, c.chunk, {}, [&](std::string_view piece) { got += piece.size(); });
    } catch (const HttpError& e) {
      err = e.what();
    }
    const std::string at = c.form + " " + std::to_string(c.n) + " in " + std::to_string(c.chunk);
    if (c.taken) {
      EXPECT_EQ(err, "") << at;
      EXPECT_EQ(got, c.n) << at;
    } else {
      EXPECT_EQ(err, "the answer is bigger than 100000 bytes, which is refused") << at;
      EXPECT_LE(got, 100000u) << at;
    }
  }
}

TEST_F(HttpsTest, ARedirectsBodyIsReadUnderTheBoundAndDropped) {
  const std::string ok =
      R"({"ok": true, "content": "<think>plan {x}</think>\n{\"summary\": \"s\", \"picks\": []}"})";
  // The request's bound, or 1 MiB when it sets none, holds for the body of
  // a redirect too, coded or not; only the answer's status and body come out.
  struct Case {
    std::string form;
    std::uint64_t bound;
    std::string result;  // the body, or "!" and the error
  } const cases[] = {
      {"redirect_page", 0, ok},
      {"gz.redirect_page", 0, ok},
      {"df.redirect_page", 0, ok},
      {"redirect_big/1048576", 0, ok},
      {"redirect_big/1048577", 0, "!the answer is bigger than 1 MiB, which is refused"},
      {"gz.redirect_big/1048577", 0, "!the answer is bigger than 1 MiB, which is refused"},
      {"redirect_endless", 0, "!the answer is bigger than 1 MiB, which is refused"},
      {"redirect_page", 1000, ok},
      {"redirect_big/1001", 1000, "!the answer is bigger than 1000 bytes, which is refused"},
      {"df.redirect_big/1001", 1000, "!the answer is bigger than 1000 bytes, which is refused"},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    req.url = server_->base(c.form);
    req.max_body = c.bound;
    req.ca_file = ca();
    std::vector<long> statuses;
    std::string body;
    try {
      EXPECT_EQ(http_stream(
                    req, 1024, [&](long s) { statuses.push_back(s); },
                    [&](std::string_view piece) { body.append(piece); }),
                200)
          << c.form;
      EXPECT_EQ(statuses, std::vector<long>{200}) << c.form;
    } catch (const HttpError& e) {
      body = "!" + std::string(e.what());
      EXPECT_TRUE(statuses.empty()) << c.form;
    }
    EXPECT_EQ(body, c.result) << c.form << " bound " << c.bound;
  }
}

TEST_F(HttpsTest, StreamsInFixedChunksWithProgress) {
  HttpRequest req;
  req.url = server_->base("bytes") + "?n=700000";
  req.headers = {{"User-Agent", "Brindlecor-Updater/1.1.4"}};
  req.connect_timeout = 30;
  req.read_timeout = 60;
  req.redirects = Redirects::none;
  req.ca_file = ca();
  std::vector<std::string> events;
  std::string body;
  long code = http_stream(
      req, 262144, [&](long s) { events.push_back("status " + std::to_string(s)); },
      [&](std::string_view c) {
        events.push_back("chunk " + std::to_string(c.size()));
        body.append(c);
      },
      [&](std::uint64_t got, std::int64_t total) {
        events.push_back(std::to_string(got) + "/" + std::to_string(total));
      });
  EXPECT_EQ(code, 200);
  EXPECT_THAT(events, ::testing::ElementsAre("status 200", "chunk 262144", "262144/700000",
                                             "chunk 262144", "524288/700000", "chunk 175712",
                                             "700000/700000"));
  ASSERT_EQ(body.size(), 700000u);
  EXPECT_EQ(static_cast<unsigned char>(body[699999]), (699999 * 7) % 256);

  // A coded body comes decoded, in the same pieces; its Content-Length
  // counts coded bytes, so no total is given.
  req.url = server_->base("gz.bytes") + "?n=700000";
  events.clear();
  std::string decoded;
  EXPECT_EQ(http_stream(
                req, 262144, [&](long s) { events.push_back("status " + std::to_string(s)); },
                [&](std::string_view c) {
                  events.push_back("chunk " + std::to_string(c.size()));
                  decoded.append(c);
                },
                [&](std::uint64_t got, std::int64_t total) {
                  events.push_back(std::to_string(got) + "/" + std::to_string(total));
                }),
            200);
  EXPECT_THAT(events, ::testing::ElementsAre("status 200", "chunk 262144", "262144/-1",
                                             "chunk 262144", "524288/-1", "chunk 175712",
                                             "700000/-1"));
  EXPECT_EQ(decoded, body);

  // Without redirects the 3xx is the answer; an error from a callback
  // stops the transfer and comes out unchanged.
  req.url = server_->base("redirect_same");
  int chunks = 0;
  EXPECT_EQ(http_stream(req, 1024, {}, [&](std::string_view) { ++chunks; }), 307);
  req.url = server_->base("bytes") + "?n=700000";
  chunks = 0;
  EXPECT_THROW(http_stream(
                   req, 1024, [](long s) { if (s == 200) throw std::domain_error("stop"); },
                   [&](std::string_view) { ++chunks; }),
               std::domain_error);
  EXPECT_EQ(chunks, 0);
  EXPECT_THROW(http_stream(req, 1024, {}, [&](std::string_view) { throw std::length_error("big"); }),
               std::length_error);
}

// libcurl's own CA file or folder, the one it was built to read when no
// other is set.
std::string libcurl_default(CURLINFO what) {
  CURL* h = curl_easy_init();
  char* path = nullptr;
  std::string out;
  if (h && curl_easy_getinfo(h, what, &path) == CURLE_OK && path) out = path;
  if (h) curl_easy_cleanup(h);
  return out;
}

std::string sh_quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Only the bundle counts, not the file or folder libcurl was built to read:
// the test runs itself again in a mount namespace in which those hold the
// CA of a server (the folder in OpenSSL's hashed form), and there asks that
// server with a bundle of another CA. (libcurl lets a bundle in memory
// override its file by itself; its folder it reads unless told not to.)
TEST(CaBundleAlone, TheSystemsCertificatesAreNotTrustedBesideIt) {
  const fs::path system_file = libcurl_default(CURLINFO_CAINFO);
  const fs::path system_dir = libcurl_default(CURLINFO_CAPATH);
  if (const char* url = std::getenv("VANTREL_TEST_SYSTEM_CA_URL")) {
    HttpRequest req;
    req.url = url;
    req.connect_timeout = 5;
    req.read_timeout = 5;
    // The mounts took: with that file as the bundle the server is trusted.
    req.ca_file = system_file;
    ASSERT_EQ(http_request(req).status, 200);
    req.ca_file = std::getenv("VANTREL_TEST_OTHER_CA");
    EXPECT_THROW(http_request(req), HttpError) << "a CA of libcurl's own was trusted";
    return;
  }
  if (system_file.empty()) GTEST_SKIP() << "libcurl reads no CA file of its own";
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace";
  const fs::path dir = fs::temp_directory_path() / ("vantrel_system_ca_" + std::to_string(getpid()));
  test::make_ca(dir / "system", "Vantrel System CA", "localhost");
  test::make_ca(dir / "other", "Vantrel Other CA", "localhost");
  const fs::path ca = dir / "system" / "ca.pem";
  // The stand-in for the system's folder: the CA under the file's name and
  // under its subject hash.
  const fs::path certs = dir / "certs";
  fs::create_directories(certs);
  fs::copy_file(ca, certs / system_file.filename());
  test::run_or_fail("ln -s " + sh_quoted(ca) + " " + sh_quoted(certs) + "/$(" + VANTREL_TEST_OPENSSL +
                    " x509 -hash -noout -in " + sh_quoted(ca) + ").0");
  {
    std::ofstream run(dir / "run.sh");
    if (!system_dir.empty()) {
      run << "mount --bind " << sh_quoted(certs) << " " << sh_quoted(system_dir) << " || exit 9\n";
    }
    run << "mount --bind " << sh_quoted(certs / system_file.filename()) << " " << sh_quoted(system_file)
        << " || exit 9\n"
        << "exec " << sh_quoted(fs::read_symlink("/proc/self/exe"))
        << " --gtest_filter=CaBundleAlone.TheSystemsCertificatesAreNotTrustedBesideIt\n";
  }
  std::string out;
  int rc = -1;
  {
    test::TlsServer server(dir / "srv", dir / "system");
    const std::string cmd =
        "VANTREL_TEST_SYSTEM_CA_URL=" + sh_quoted(fs::path(server.base("okint") + "/api/x")) +
        " VANTREL_TEST_OTHER_CA=" + sh_quoted(dir / "other" / "ca.pem") + " unshare -rm sh " +
        sh_quoted(dir / "run.sh") + " >" + sh_quoted(dir / "out.txt") + " 2>&1";
    if (server.port() > 0) rc = std::system(cmd.c_str());
    std::ifstream in(dir / "out.txt");
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(CaBundle, ShipsBesideTheExecutable) {
  fs::path p = ca_bundle_path();
  EXPECT_EQ(p.filename(), "cacert.pem");
  EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::equivalent(p.parent_path(), fs::read_symlink("/proc/self/exe").parent_path()));
}

}  // namespace
}  // namespace vantrel
