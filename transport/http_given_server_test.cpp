// The transport against the loopback TLS server that ctest starts beside it
// (transport/testdata/tls_fixture.sh), through this build's TLS library:
// OpenSSL on Linux, Schannel under Wine. Interim answers, redirect chains and
// the redirects that are refused, a protocol switch nobody asked for, and
// damaged CA bundles as requests meet them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sysaccess/backend.h"
#include "sysaccess/text_util.h"
#include "testing/ca_bundles.h"
#include "testing/files.h"
#include "testing/given_tls_server.h"
#include "testing/temp_dir.h"
#include "transport/http_client.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// What one `fetch` came to. After an error `code` keeps its 0, which no answer has as its status,
// and `body` keeps the pieces that were handed on before the error.
struct Outcome {
  std::vector<long> statuses;  // what on_status heard
  long code = 0;               // what the call returned
  std::string body;
  std::string error;
};

class TransportGivenServer : public ::testing::Test {
 protected:
  // Runs before each test. With no server given the test is skipped, but a server folder without a
  // base address is a failure, so a fixture that broke while starting is not mistaken for one that
  // was never asked for.
  void SetUp() override {
    const test::GivenTlsServerFolder server;
    if (!server.given()) GTEST_SKIP() << "no test server given";
    ASSERT_FALSE(server.base.empty()) << "no base.txt in " << server.dir;
    given = server;
    dir = server.dir;
    base = server.base;
    mark = "run" + std::to_string(std::random_device{}());
  }
  // The common start of the requests here; a test then changes the redirect rule, headers, body or
  // bundle. The short timeouts make a server that hangs a failed test within seconds.
  HttpRequest request(const std::string& path) const {
    HttpRequest req;
    req.url = base + path;
    req.connect_timeout = 5;
    req.read_timeout = 5;
    req.ca_file = dir / "ca.pem";
    return req;
  }
  // Turns an `HttpError` into text that can be compared, so refusals and answers are checked the
  // same way. Any other exception passes through and fails the test.
  static Outcome fetch(const HttpRequest& req) {
    Outcome o;
    try {
      o.code = http_stream(
          req, 4096, [&](long s) { o.statuses.push_back(s); },
          [&](std::string_view piece) { o.body.append(piece); });
    } catch (const HttpError& e) {
      o.error = e.what();
    }
    return o;
  }
  std::vector<Json> logged(const std::string& prefix) const { return given.logged(prefix); }

  test::GivenTlsServerFolder given;
  fs::path dir;
  std::string base;
  std::string mark;  // this run's own, to find its requests in the shared log
};

// Compared byte for byte with what the server sends, so the spacing and the escapes inside the
// string matter.
const std::string kOk =
    R"({"ok": true, "content": "<think>plan {x}</think>\n{\"summary\": \"s\", \"picks\": []}"})";

TEST_F(TransportGivenServer, InterimAnswersDecideNothing) {
  // A 1xx answer comes before the real one; its headers (a 103's Location
  // among them) are not the answer's, and its end decides nothing.
  struct Case {
    std::string path;
    long code;
    std::string body;
  } const cases[] = {
      {"/case/interim/100/200", 200, kOk},
      {"/case/interim/103/200", 200, kOk},
      {"/case/interim/100,103/200", 200, kOk},
      {"/case/interim/103/302", 302, "moved, not saying where"},
      {"/case/interim/100,103/302", 302, "moved, not saying where"},
      {"/case/interim/103,100/302", 302, "moved, not saying where"},
      // A redirect that does not say where is the answer.
      {"/case/redirect_empty", 302, ""},
  };
  // Both rules that follow redirects are tried, since only they would act on a Location. With 103
  // and then 302, a Location kept from the 103 would be followed, and the 302 would not come out
  // as the answer. The mixed orders put the 103 both first and last among the interim answers.
  for (const auto& c : cases) {
    for (Redirects rule : {Redirects::same_host_https, Redirects::any_host_https}) {
      HttpRequest req = request(c.path);
      req.redirects = rule;
      const Outcome o = fetch(req);
      EXPECT_EQ(o.error, "") << c.path;
      // Exactly one status: a 100 or 103 passed on to the callback would make this list longer.
      EXPECT_EQ(o.statuses, std::vector<long>{c.code}) << c.path;
      EXPECT_EQ(o.code, c.code) << c.path;
      EXPECT_EQ(o.body, c.body) << c.path;
    }
  }
}

// The number in the path is how many redirects are still to come, so a chain ends at
// `/case/chain/0/`. The two lengths end in `/api/x` and `/api/y`, which keeps their requests apart
// in the log.
TEST_F(TransportGivenServer, TenRedirectsAreFollowedNotEleven) {
  for (Redirects rule : {Redirects::same_host_https, Redirects::any_host_https}) {
    const Outcome ten = fetch([&] {
      HttpRequest r = request("/case/chain/10/" + mark + "/api/x");
      r.redirects = rule;
      return r;
    }());
    EXPECT_EQ(ten.error, "");
    EXPECT_EQ(ten.statuses, std::vector<long>{200});
    EXPECT_EQ(ten.body, kOk);
    const Outcome eleven = fetch([&] {
      HttpRequest r = request("/case/chain/11/" + mark + "/api/y");
      r.redirects = rule;
      return r;
    }());
    EXPECT_EQ(eleven.error, "too many redirects");
    EXPECT_TRUE(eleven.statuses.empty());
  }
  // The eleventh redirect itself is read, and nothing after it asked for.
  EXPECT_EQ(logged("/case/chain/0/" + mark + "/api/y").size(), 0u);
  // One arrival for each of the two rules. It also shows that the log does record the end of a
  // chain, without which the zero above would prove nothing.
  EXPECT_EQ(logged("/case/chain/0/" + mark + "/api/x").size(), 2u);
}

TEST_F(TransportGivenServer, RefusedRedirectsSayWhyAndAskNothingMore) {
  struct Case {
    std::string path, error;
  } const cases[] = {
      {"/case/redirect_userinfo/" + mark + "/api/x",
       "the server redirected to an address with a user name or password, which is refused"},
      {"/case/redirect_unreadable",
       "the server redirected to an address that cannot be read, which is refused"},
  };
  for (const auto& c : cases) {
    for (Redirects rule : {Redirects::same_host_https, Redirects::any_host_https}) {
      HttpRequest req = request(c.path);
      req.redirects = rule;
      const Outcome o = fetch(req);
      EXPECT_EQ(o.error, c.error) << c.path;
      EXPECT_TRUE(o.statuses.empty()) << c.path;
    }
  }
  // Looked up once, after both rules have run: a request that either of them sent on under this
  // mark would show here.
  EXPECT_TRUE(logged("/case/method/" + mark).empty());
}

// 101 lies in the 1xx range but is no interim answer to wait past: it has to end the request as an
// error, with neither status nor body handed on.
TEST_F(TransportGivenServer, AnUnaskedProtocolSwitchIsAFailedRequest) {
  HttpRequest req = request("/case/switch");
  req.redirects = Redirects::none;
  const Outcome o = fetch(req);
  EXPECT_EQ(o.error, "the server switched protocols (101) unasked, which is refused");
  EXPECT_TRUE(o.statuses.empty());
  EXPECT_EQ(o.body, "");
}

TEST_F(TransportGivenServer, APostTurnedIntoAGetLosesItsBodyAndItsType) {
  struct Case {
    int code;
    const char* method;
  } const cases[] = {{301, "GET"}, {302, "GET"}, {303, "GET"}, {307, "POST"}, {308, "POST"}};
  for (const auto& c : cases) {
    // The code is part of the tail, so each case finds only its own request in the log, such as
    // the one under `303/api/x` after the mark.
    const std::string tail = mark + "/" + std::to_string(c.code) + "/api/x";
    HttpRequest req = request("/case/redirect_code/" + std::to_string(c.code) + "/" + tail);
    req.headers = {{"User-Agent", "Brindlecor-VantrelPC/1.1.4"},
                   {"Content-Type", "application/json"}};
    req.body = R"({"a": 1})";
    const Outcome o = fetch(req);
    ASSERT_EQ(o.error, "") << c.code;
    const auto hops = logged("/case/method/" + tail);
    // Has to stop the test on failure, because `hops[0]` is read next.
    ASSERT_EQ(hops.size(), 1u) << c.code;
    EXPECT_EQ(hops[0]["method"], c.method) << c.code;
    std::vector<std::string> names;
    // Each logged header is a pair with its name first. Names are lowered because HTTP ignores
    // their case.
    for (const auto& h : hops[0]["headers"]) names.push_back(ascii_lower(h[0].get<std::string>()));
    const bool typed = std::find(names.begin(), names.end(), "content-type") != names.end();
    const bool sized = std::find(names.begin(), names.end(), "content-length") != names.end();
    const bool post = std::string(c.method) == "POST";
    EXPECT_EQ(typed, post) << c.code;
    // A Content-Length of 8 left on the GET would announce a body that never comes.
    EXPECT_EQ(sized, post) << c.code;
    EXPECT_EQ(hops[0]["body"], post ? R"({"a": 1})" : "") << c.code;
    // Only what describes the body is dropped; other headers survive the change of method.
    EXPECT_NE(std::find(names.begin(), names.end(), "user-agent"), names.end()) << c.code;
  }
}

TEST_F(TransportGivenServer, ADamagedCaBundleRefusesEveryRequestAndASoundOneServes) {
  const std::string ours = test::slurp(dir / "ca.pem");
  const std::string other = test::slurp(dir / "other_ca.pem");
  ASSERT_FALSE(ours.empty());
  // Our CA last, after another: a sound bundle of two.
  const std::string two = other + ours;
  // `index` counts from 0 and the message from 1: index 1 gives "certificate 2". The line is
  // looked up in the undamaged text.
  auto damaged = [&](const std::string& pem, std::size_t index) {
    return "is damaged: certificate " + std::to_string(index + 1) + " (line " +
           std::to_string(test::cert_line(pem, index)) + ") cannot be decoded";
  };
#ifdef _WIN32
  // The same bytes are refused on Windows and accepted elsewhere, so the expected verdict depends
  // on the platform.
  const std::string blank_verdict = damaged(two, 1);
#else
  const std::string blank_verdict = "";
#endif
  struct Case {
    const char* what;
    std::string bytes;
    std::string verdict;  // empty: the request is answered
  } const cases[] = {
      {"sound", two, ""},
      {"padded to the bound", test::padded(two, 8000000), ""},
      {"one byte over the bound", test::padded(two, 8000001),
       "is larger than 8000000 bytes, the most libcurl takes"},
      {"malformed first block", test::spoiled(two, 0), damaged(two, 0)},
      {"malformed last block", test::spoiled(two, 1), damaged(two, 1)},
      {"truncated certificate", test::truncated(two, 1), damaged(two, 1)},
      {"cut off", test::cut_off(two), damaged(two, 1)},
      {"blank after the begin marker", test::blank_after_begin(two, 1), blank_verdict},
  };
  test::TempDir tmp;
  for (const auto& c : cases) {
    const fs::path p = tmp.path() / "cacert.pem";
    // Every case overwrites the same path, so the bundle must be read anew for each request; a
    // result remembered by path would carry the first, sound verdict into the damaged cases.
    test::write_file(p, c.bytes);
    HttpRequest req = request("/case/okint/api/x");
    req.ca_file = p;
    const Outcome o = fetch(req);
    const std::string want =
        c.verdict.empty() ? "" : "the CA bundle " + path_to_utf8(p) + " " + c.verdict;
    EXPECT_EQ(o.error, want) << c.what;
    // 0 is the initial value of `Outcome`, left in place when the call throws.
    EXPECT_EQ(o.code, c.verdict.empty() ? 200 : 0) << c.what;
  }
  // A folder of the bundle's name.
  const fs::path folder = tmp.path() / "folder" / "cacert.pem";
  fs::create_directories(folder);
  HttpRequest req = request("/case/okint/api/x");
  req.ca_file = folder;
  EXPECT_EQ(fetch(req).error, "the CA bundle " + path_to_utf8(folder) + " cannot be read");
}

}  // namespace
}  // namespace vantrel
