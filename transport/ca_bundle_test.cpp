// The CA bundle's checks with the platform's own decoder, over the bundle
// that ships beside the program and damaged copies of it.

#include "transport/ca_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sysaccess/text_util.h"
#include "testing/ca_bundles.h"
#include "testing/files.h"
#include "testing/temp_dir.h"
#include "transport/http_client.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::string error_of(const fs::path& p) {
  try {
    read_ca_bundle(p);
  } catch (const HttpError& e) {
    return e.what();
  }
  return "";
}

TEST(CaBundle, EveryBlockMustDecodeAndTheFileFitLibcurlsBound) {
  const std::string sound = test::slurp(ca_bundle_path());
  const auto n = test::cert_starts(sound).size();
  ASSERT_GE(n, 2u) << "no CA bundle beside the test";
  std::string crlf;
  for (char c : sound) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto damaged = [&](std::size_t index) {
    return "is damaged: certificate " + std::to_string(index + 1) + " (line " +
           std::to_string(test::cert_line(sound, index)) + ") cannot be decoded";
  };
  // On Windows Schannel's libcurl loads nothing from a begin marker that a
  // blank follows; OpenSSL reads such a line as the marker.
#ifdef _WIN32
  const std::string blank_verdict = damaged(0);
#else
  const std::string blank_verdict = "";
#endif
  struct Case {
    const char* what;
    std::string bytes;
    std::string verdict;  // empty: taken
  } const cases[] = {
      {"the bundle that ships", sound, ""},
      {"with CR LF line ends", crlf, ""},
      {"exactly at the bound", test::padded(sound, CA_BUNDLE_MAX_BYTES), ""},
      {"one byte over it", test::padded(sound, CA_BUNDLE_MAX_BYTES + 1),
       "is larger than 8000000 bytes, the most libcurl takes"},
      {"a malformed first block", test::spoiled(sound, 0), damaged(0)},
      {"a malformed last block", test::spoiled(sound, n - 1), damaged(n - 1)},
      {"a truncated certificate", test::truncated(sound, n - 1), damaged(n - 1)},
      {"a truncated one in CR LF", test::truncated(crlf, 0), damaged(0)},
      {"cut off inside its last block", test::cut_off(sound), damaged(n - 1)},
      {"a blank after the first begin marker", test::blank_after_begin(sound, 0), blank_verdict},
      {"no certificate", "# nothing here\n", "holds no certificate"},
  };
  test::TempDir tmp;
  for (const auto& c : cases) {
    const fs::path p = tmp.path() / "cacert.pem";
    test::write_file(p, c.bytes);
    const std::string want =
        c.verdict.empty() ? "" : "the CA bundle " + path_to_utf8(p) + " " + c.verdict;
    EXPECT_EQ(error_of(p), want) << c.what;
    if (c.verdict.empty()) {
      EXPECT_EQ(read_ca_bundle(p), c.bytes) << c.what;
    }
  }
  // Nothing there, or a folder of that name.
  const fs::path folder = tmp.path() / "folder" / "cacert.pem";
  fs::create_directories(folder);
  for (const fs::path& p : {folder, tmp.path() / "none.pem"}) {
    EXPECT_EQ(error_of(p), "the CA bundle " + path_to_utf8(p) + " cannot be read");
  }
}

}  // namespace
}  // namespace vantrel
