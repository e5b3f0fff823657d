// The feed and the installer download over the real HTTPS transport, against
// a TLS server on loopback with a CA made for this run.

#include <gtest/gtest.h>
#include <sodium.h>

#include "testing/temp_dir.h"
#include "transport/http_client.h"
#include "transport/tls_test_support.h"
#include "updates/download.h"
#include "updates/feed.h"
#include "updates/installer.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Suite-wide fixture: the directory, CA, server and key pair are static and made once, while tmp
// is new for each test because gtest builds a fresh fixture object. Tests share one docroot, so
// publish() replaces a file of the same name that an earlier test or loop round left, and a test
// must publish what it reads before asking for it.
class UpdateTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps two runs on one machine out of each other's files.
    dir_ = new fs::path(fs::temp_directory_path() / ("vantrel_update_tls_" + std::to_string(getpid())));
    // The host name matches the one base() puts in its URLs; with another name the certificate
    // would not fit the address.
    test::make_ca(*dir_ / "good", "Vantrel Update Test CA", "localhost");
    fs::create_directories(*dir_ / "docroot" / "vantrelpc");
    server_ = new test::TlsServer(*dir_ / "srv", *dir_ / "good", *dir_ / "docroot");
    ASSERT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk_, sk_);
  }
  static void TearDownTestSuite() {
    // The server goes before the directory it was given, and dir_ is freed last because remove_all
    // still reads it. The error_code overload keeps a failed removal from throwing.
    delete server_;
    std::error_code ec;
    fs::remove_all(*dir_, ec);
    delete dir_;
  }
  void SetUp() override { ASSERT_GT(server_->port(), 0) << "the test server did not start"; }

  // The form becomes the path segment after /case/ and selects how the server answers:
  // base("moved") ends in /case/moved, where the same published file is answered with a redirect.
  static std::string base(const std::string& form = "static") {
    return "https://localhost:" + std::to_string(server_->port()) + "/case/" + form;
  }
  static void publish(const std::string& name, const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before a request can ask for it. Binary mode keeps line feeds unchanged, which the
    // hash and size depend on.
    std::ofstream(*dir_ / "docroot" / "vantrelpc" / name, std::ios::binary) << bytes;
  }
  static std::string pub() {
    char out[64];
    // The key is written in the URL-safe alphabet without padding, unlike the signature in sign(),
    // which uses the standard alphabet with padding. 32 key bytes give 43 characters and a
    // terminating null, which fits the 64.
    sodium_bin2base64(out, sizeof out, pk_, sizeof pk_, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return out;
  }
  static std::string sign(const std::string& msg) {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sk_);
    // 64 signature bytes become 88 characters with padding, plus the null.
    char out[128];
    sodium_bin2base64(out, sizeof out, sig, sizeof sig, sodium_base64_VARIANT_ORIGINAL);
    return out;
  }
  // Builds the request with the updater's own feed_request and changes just the CA file, so the
  // remaining settings are those the updater uses. The lambda captures nothing, as dir_ is static.
  static FeedGetter getter() {
    return [](const std::string& url) {
      HttpRequest req = feed_request(url, 5);
      req.ca_file = *dir_ / "good" / "ca.pem";
      HttpResponse r = http_request(req);
      return FeedResponse{r.status, r.body};
    };
  }
  static StreamFn streamer() {
    return [](const std::string& url, const std::function<void(long)>& on_status,
              const std::function<void(std::string_view)>& on_chunk) {
      HttpRequest req = installer_request(url);
      req.ca_file = *dir_ / "good" / "ca.pem";
      stream_request(req, on_status, on_chunk);
    };
  }

  static fs::path* dir_;
  static test::TlsServer* server_;
  static unsigned char pk_[crypto_sign_PUBLICKEYBYTES];
  static unsigned char sk_[crypto_sign_SECRETKEYBYTES];
  test::TempDir tmp;
};

fs::path* UpdateTls::dir_ = nullptr;
test::TlsServer* UpdateTls::server_ = nullptr;
unsigned char UpdateTls::pk_[crypto_sign_PUBLICKEYBYTES];
unsigned char UpdateTls::sk_[crypto_sign_SECRETKEYBYTES];

TEST_F(UpdateTls, TheSignedFeedThenItsInstaller) {
  // One full chunk and 1000 bytes more, so the download needs a second, partial step.
  std::string installer(DOWNLOAD_CHUNK + 1000, '\0');
  // 13 is odd, so the pattern runs through all 256 byte values, among them zero, CR and LF, which
  // a text-mode write or a C string would damage.
  for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 13);
  publish("Setup-9.exe", installer);
  Json feed = Json::object();
  feed["product"] = "vantrelpc";
  feed["version"] = "9.0.0";
  feed["url"] = base() + "/vantrelpc/Setup-9.exe";
  feed["sha256"] = sha256_hex(installer);
  feed["size"] = installer.size();
  // Signed after the other fields are set, because feed_message gets the object as it stands here.
  feed["sig"] = sign(feed_message(feed));
  publish("latest.json", feed.dump());

  auto info = find_update_at(base(), getter(), "1.1.4", {pub()});
  ASSERT_TRUE(info.has_value());
  // The feed has no field for the file name; it matches the last part of the url.
  EXPECT_EQ(info->file, "Setup-9.exe");

  std::vector<std::int64_t> steps;
  auto path = download_to(base(), tmp.path(), *info, [&](std::int64_t got, std::int64_t) { steps.push_back(got); },
                          streamer());
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), installer);
  // Progress is reported as a running total, not per chunk: the second value is DOWNLOAD_CHUNK +
  // 1000, not 1000.
  EXPECT_EQ(steps, (std::vector<std::int64_t>{static_cast<std::int64_t>(DOWNLOAD_CHUNK),
                                              static_cast<std::int64_t>(installer.size())}));
  // The request carried the updater's name and nothing of ours besides.
  auto last = server_->requests().back();
  // Stays false when the header is absent, so a missing name fails just as a wrong one does.
  bool agent = false;
  for (const auto& h : last["headers"]) {
    if (h[0] == "User-Agent") agent = h[1] == "Brindlecor-Updater/1.1.4";
  }
  EXPECT_TRUE(agent) << last.dump();
}

TEST_F(UpdateTls, AFeedBehindARedirectThatCarriesAPage) {
  // The page that web servers send with a redirect, coded or not, is read
  // and dropped; the feed it leads to counts.
  for (const char* form : {"moved_page", "gz.moved_page", "df.moved_page"}) {
    Json feed = Json::object();
    feed["product"] = "vantrelpc";
    feed["version"] = "9.0.0";
    feed["url"] = base(form) + "/vantrelpc/Setup-9.exe";
    // Filler hash and size: this test ends at the feed and downloads no installer.
    feed["sha256"] = std::string(64, 'a');
    feed["size"] = 1;
    feed["sig"] = sign(feed_message(feed));
    publish("latest.json", feed.dump());
    std::optional<UpdateInfo> info;
    try {
      // An exception is recorded with the form's name; info then stays empty and the assertion
      // below ends the test.
      info = find_update_at(base(form), getter(), "1.1.4", {pub()});
    } catch (const UpdateError& e) {
      ADD_FAILURE() << form << ": " << e.what();
    }
    ASSERT_TRUE(info.has_value()) << form;
    EXPECT_EQ(info->version, "9.0.0") << form;
  }
  // A redirect's body that never ends is refused under the feed's bound.
  try {
    find_update_at(base("moved_endless"), getter(), "1.1.4", {pub()});
    ADD_FAILURE() << "no error";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(
        e.what(),
        "Can't reach the update server: the answer is bigger than 1 MiB, which is refused");
  }
}

// A base without a feed gives an empty result, while a server error such as 502 is thrown as an
// UpdateError that names the status.
TEST_F(UpdateTls, FeedAnswersOfTheServer) {
  // No feed published under this base: nothing newer.
  EXPECT_FALSE(find_update_at(base() + "/nothing", getter(), "1.1.4", {pub()}).has_value());
  try {
    find_update_at("https://localhost:" + std::to_string(server_->port()) + "/case/html502", getter(), "1.1.4",
                   {pub()});
    ADD_FAILURE() << "no error";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), "The update server answered 502.");
  }
}

TEST_F(UpdateTls, InstallerRefusalsOverTheWire) {
  const std::string installer = "MZ the installer";
  publish("Setup.exe", installer);
  // Hash and size always describe the plain 16 bytes, whatever form the server sends them in. The
  // gzip and deflate rounds can therefore pass only if the checks run on decoded bytes.
  auto info_at = [&](const std::string& form) {
    return UpdateInfo("9.0.0", base(form) + "/vantrelpc/Setup.exe", sha256_hex(installer),
                      static_cast<std::int64_t>(installer.size()));
  };
  const fs::path updates = tmp.path() / "Updates";
  struct Case {
    const char* form;
    std::string message;
    // Whether the Updates folder exists after the refusal; the loop removes it before each case,
    // so an earlier download can't account for it.
    bool folder_left;
  } const cases[] = {
      // The installer must be served at its signed address itself.
      {"moved", "The update server answered 302 - stopped.", true},
  };
  for (const auto& c : cases) {
    fs::remove_all(updates);
    try {
      download_to(base(), tmp.path(), info_at(c.form), {}, streamer());
      ADD_FAILURE() << c.form << ": no error";
    } catch (const UpdateError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.form;
    }
    EXPECT_EQ(fs::exists(updates), c.folder_left) << c.form;
  }
  // A coded installer is decoded, and the decoded bytes are what is checked.
  for (const char* form : {"gzip", "deflate"}) {
    const std::string path = download_to(base(), tmp.path(), info_at(form), {}, streamer());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), installer) << form;
  }
  // A connection that drops mid-body is the transport's error; nothing is
  // returned and what came stays unused in the folder.
  fs::remove_all(updates);
  // HttpError leaves download_to as it is, not turned into the UpdateError that refusals raise.
  EXPECT_THROW(download_to(base(), tmp.path(), info_at("drop"), {}, streamer()), HttpError);
  EXPECT_TRUE(fs::exists(updates));
}

}  // namespace
}  // namespace vantrel
