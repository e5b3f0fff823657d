// The feed and the installer download through this build's own HTTPS
// transport (Schannel under Wine) against the loopback TLS server that ctest
// starts beside the test (transport/testdata/tls_fixture.sh). The test
// publishes its files in the server's docroot.

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "transport/http_client.h"
#include "updates/download.h"
#include "updates/feed.h"
#include "updates/given_server_support.h"
#include "updates/installer.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

struct GivenServer : test::GivenTlsServer {
  std::string base;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GivenTlsServer::SetUp());
    if (IsSkipped()) return;
    base = server + "/case/static/" + mine;
    crypto_sign_keypair(pk, sk);
  }
  FeedGetter getter() const {
    const fs::path ca = dir / "ca.pem";
    return [ca](const std::string& url) {
      HttpRequest req = feed_request(url, 5);
      req.ca_file = ca;
      HttpResponse r = http_request(req);
      return FeedResponse{r.status, r.body};
    };
  }
  StreamFn streamer() const {
    const fs::path ca = dir / "ca.pem";
    return [ca](const std::string& url, const std::function<void(long)>& on_status,
                const std::function<void(std::string_view)>& on_chunk) {
      HttpRequest req = installer_request(url);
      req.ca_file = ca;
      stream_request(req, on_status, on_chunk);
    };
  }
};

TEST_F(GivenServer, ASignedFeedItsInstallerAndARedirectedOne) {
  std::string installer(DOWNLOAD_CHUNK + 777, '\0');
  for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 31 + 7);
  publish("Setup-9.exe", installer);
  Json feed = Json::object();
  feed["product"] = "vantrelpc";
  feed["version"] = "9.0.0";
  feed["url"] = base + "/vantrelpc/Setup-9.exe";
  feed["sha256"] = sha256_hex(installer);
  feed["size"] = installer.size();
  feed["sig"] = sign(feed_message(feed));
  publish("latest.json", feed.dump());

  auto info = find_update_at(base, getter(), "1.1.4", {pub()});
  ASSERT_TRUE(info.has_value());
  const std::string path = download_to(base, tmp.path(), *info, {}, streamer());
  std::ifstream in(fs::u8path(path), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), installer);

  // The installer must be served at its signed address itself.
  UpdateInfo moved("9.0.0", info->url, info->sha256, info->size);
  moved.url.replace(moved.url.find("/case/static/"), 13, "/case/moved/");
  try {
    download_to(base, tmp.path(), moved, {}, streamer());
    ADD_FAILURE() << "a redirect was followed";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), "The update server answered 302 - stopped.");
  }
  // No feed published at a base: nothing newer.
  EXPECT_FALSE(find_update_at(base + "/none", getter(), "1.1.4", {pub()}).has_value());
}

}  // namespace
}  // namespace vantrel
