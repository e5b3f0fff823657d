// The cross-built libcurl: TLS through the system's Schannel, HTTPS among its
// protocols, and no CA file or folder of the build machine compiled in (the
// system's certificate store decides unless a CA file is given).
#include <curl/curl.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Curl, UsesSchannelAndHasNoBuiltInCaPath) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->ssl_version, nullptr);
  EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos) << info->ssl_version;
  EXPECT_TRUE(info->features & CURL_VERSION_SSL);

  bool https = false;
  for (const char* const* p = info->protocols; *p != nullptr; ++p) {
    https = https || std::string(*p) == "https";
  }
  EXPECT_TRUE(https);

  ASSERT_GE(info->age, CURLVERSION_NINTH);
  EXPECT_EQ(info->cainfo, nullptr) << info->cainfo;
  EXPECT_EQ(info->capath, nullptr) << info->capath;
  curl_global_cleanup();
}

}  // namespace
