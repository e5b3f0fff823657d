// find_update and the download as the window calls them: the default
// requests, the running version and the CA bundle beside the program, against
// the loopback TLS server that ctest starts beside the test
// (transport/testdata/tls_fixture.sh). This program's updater is built with a
// signing key whose private half the test derives from a fixed seed, and the
// test puts the server's CA where the program looks for its bundle: beside
// it, in a folder whose name holds letters outside ASCII, as a user's may.

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "advisor/server.h"
#include "sysaccess/text_util.h"
#include "sysaccess/version.h"
#include "testing/temp_dir.h"
#include "transport/http_client.h"
#include "updates/download.h"
#include "updates/feed.h"
#include "updates/given_server_support.h"
#include "updates/installer.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// 32 bytes: the seed of the key pair whose public half this build accepts.
constexpr char kSeed[] = "Vantrel feed test key - not real";
static_assert(sizeof kSeed == 33);
// SHA-256 of one million "a" (FIPS 180-2, appendix B.3), never computed here.
constexpr char kMillionA[] = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

// APP_VERSION with its last number one higher: the next release.
std::string next_version() {
  std::string v = APP_VERSION;
  const auto dot = v.rfind('.');
  return v.substr(0, dot + 1) + std::to_string(std::stoi(v.substr(dot + 1)) + 1);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the CA bundle beside this program hold `ca`. The test processes of
// this program do so several at once: each writes under a name of its own
// and renames it into place, so no reader meets half a file, until the
// bundle holds it (a rename over a file that another process reads may
// fail on Windows; that one then already holds it).
void use_as_ca_bundle(const fs::path& ca) {
  const std::string want = read_file(ca);
  ASSERT_FALSE(want.empty()) << ca;
  const fs::path bundle = ca_bundle_path();
  for (int i = 0; i < 100 && read_file(bundle) != want; ++i) {
    const fs::path part =
        bundle.parent_path() / ("cacert." + std::to_string(std::random_device{}()) + ".part");
    std::ofstream(part, std::ios::binary) << want;
    std::error_code ec;
    fs::rename(part, bundle, ec);
    if (ec) {
      fs::remove(part, ec);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ASSERT_EQ(read_file(bundle), want) << bundle;
}

struct FindUpdateAsShipped : test::GivenTlsServer {
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GivenTlsServer::SetUp());
    if (IsSkipped()) return;
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(kSeed));
    ASSERT_EQ(FEED_KEYS, std::vector<std::string>{pub()}) << "not the test key's build";
    ASSERT_NE(path_to_utf8(ca_bundle_path()).find("Jos\xC3\xA9_\xC3\x9Cn\xC3\xAF"),
              std::string::npos)
        << "not in the folder of a name outside ASCII";
    ASSERT_NO_FATAL_FAILURE(use_as_ca_bundle(dir / "ca.pem"));
  }

  // Makes the settings file name the server, serving this test's folder in
  // the form `form` (static, gzip, elsewhere, ...); returns that base.
  std::string use_server(const std::string& form) {
    const std::string base = server + "/case/" + form + "/" + mine;
    fs::create_directories(tmp.data());
    std::ofstream(tmp.data() / "settings.json") << Json::object({{"LicServer", base}}).dump();
    return base;
  }
  // A feed of `version` for the installer "Setup.exe" of one million "a",
  // signed with the build's key.
  Json feed(const std::string& base, const std::string& version) const {
    Json f = Json::object();
    f["product"] = "vantrelpc";
    f["version"] = version;
    f["url"] = base + "/vantrelpc/Setup.exe";
    f["sha256"] = kMillionA;
    f["size"] = 1000000;
    f["notes"] = "Faster.\nSafer.";
    f["sig"] = sign(feed_message(f));
    return f;
  }
  static std::string error_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no error>";
  }
  // The logged requests for `path`, oldest first.
  std::vector<Json> requests(const std::string& path) const {
    std::vector<Json> out;
    std::ifstream in(dir / "requests.jsonl");
    for (std::string line; std::getline(in, line);) {
      Json r = Json::parse(line, nullptr, false);  // a line being written is no JSON yet
      if (r.is_object() && r.value("path", "") == path) out.push_back(r);
    }
    return out;
  }
};

TEST_F(FindUpdateAsShipped, TheRunningVersionDecides) {
  const std::string base = use_server("static");
  publish("latest.json", feed(base, APP_VERSION).dump());
  EXPECT_FALSE(find_update().has_value()) << "the running version counted as newer";

  publish("latest.json", feed(base, next_version()).dump());
  auto info = find_update();
  ASSERT_TRUE(info.has_value()) << "the next release was not found";
  EXPECT_EQ(info->version, next_version());
  EXPECT_EQ(info->url, base + "/vantrelpc/Setup.exe");
  EXPECT_EQ(info->sha256, kMillionA);
  EXPECT_EQ(info->size, 1000000);
  EXPECT_EQ(info->notes, "Faster.\nSafer.");

  // The request as the default getter sends it.
  const auto logged = requests("/case/static/" + mine + "/vantrelpc/latest.json");
  ASSERT_FALSE(logged.empty());
  std::vector<std::string> headers;
  for (const auto& h : logged.back()["headers"]) {
    headers.push_back(h[0].get<std::string>() + ": " + h[1].get<std::string>());
  }
  std::sort(headers.begin(), headers.end());
  EXPECT_EQ(headers, (std::vector<std::string>{"Accept-Encoding: gzip, deflate",
                                               "Host: " + server.substr(server.find("://") + 3),
                                               std::string("User-Agent: Brindlecor-Updater/") +
                                                   APP_VERSION}));
}

TEST_F(FindUpdateAsShipped, CodedFeedAndInstallerAreDecodedAndChecked) {
  const std::string installer(1000000, 'a');
  for (const char* form : {"gzip", "deflate"}) {
    const std::string base = use_server(form);
    publish("Setup.exe", installer);
    publish("latest.json", feed(base, next_version()).dump());
    auto info = find_update();
    ASSERT_TRUE(info.has_value()) << form;
    std::int64_t last = 0;
    const fs::path install = tmp.path() / form;
    const std::string path =
        download_to(server_url(), install, *info, [&](std::int64_t got, std::int64_t) { last = got; }, {});
    EXPECT_EQ(fs::path(path), install / "Updates" / "Setup.exe") << form;
    EXPECT_TRUE(read_file(path) == installer) << form;
    EXPECT_EQ(last, 1000000) << form;
  }
}

TEST_F(FindUpdateAsShipped, TheFeedFollowsHttpsRedirectsToAnyHostTheInstallerNone) {
  const std::string base = use_server("elsewhere");
  publish("Setup.exe", std::string(1000000, 'a'));
  publish("latest.json", feed(base, next_version()).dump());
  auto info = find_update();
  ASSERT_TRUE(info.has_value());
  // It was fetched from the other host name.
  const auto logged = requests("/case/static/" + mine + "/vantrelpc/latest.json");
  ASSERT_EQ(logged.size(), 1u);
  std::string host;
  for (const auto& h : logged[0]["headers"]) {
    if (h[0] == "Host") host = h[1];
  }
  EXPECT_EQ(host.rfind("mirror.localhost:", 0), 0u) << host;

  // The installer must be served at its signed address itself.
  EXPECT_EQ(error_of([&] { download_to(server_url(), tmp.path(), *info, {}, {}); }),
            "The update server answered 302 - stopped.");

  use_server("elsewhere_http");
  EXPECT_EQ(error_of([] { find_update(); }),
            "Can't reach the update server: the server redirected to an address that is not https, "
            "which is refused");
}

TEST_F(FindUpdateAsShipped, TheFeedFollowsARedirectThatCarriesAPage) {
  // The page that web servers send with a redirect, coded or not.
  for (const char* form : {"moved_page", "gz.moved_page"}) {
    const std::string base = use_server(form);
    publish("latest.json", feed(base, next_version()).dump());
    std::optional<UpdateInfo> info;
    EXPECT_EQ(error_of([&] { info = find_update(); }), "<no error>") << form;
    ASSERT_TRUE(info.has_value()) << form;
    EXPECT_EQ(info->version, next_version()) << form;
  }
}

TEST_F(FindUpdateAsShipped, AFeedBeyondTheSizeBoundIsRefused) {
  // Padding in a key that is not signed, to an exact length.
  auto padded = [&](const std::string& base, std::uint64_t length) {
    Json f = feed(base, next_version());
    f["pad"] = "";
    f["pad"] = std::string(length - f.dump().size(), ' ');
    return f.dump();
  };
  const std::string bound =
      "Can't reach the update server: the answer is bigger than 1 MiB, which is refused";
  std::string base = use_server("static");
  publish("latest.json", padded(base, MAX_FEED_BYTES));
  EXPECT_TRUE(find_update().has_value());
  publish("latest.json", padded(base, MAX_FEED_BYTES + 1));
  EXPECT_EQ(error_of([] { find_update(); }), bound);
  // The bound counts the decoded bytes: a small coded answer that unpacks
  // beyond it is refused too.
  base = use_server("gzip");
  publish("latest.json", padded(base, MAX_FEED_BYTES + 1));
  EXPECT_EQ(error_of([] { find_update(); }), bound);
}

}  // namespace
}  // namespace vantrel
