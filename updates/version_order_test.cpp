/*
 * Checks the version reader and the comparison built on it with tables of texts and expected
 * results. The first table fixes which texts are readable and what key they give; the second
 * relies on those rules, since an unreadable text on either side must make is_newer false.
 */
#include "updates/version_order.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(VersionKey, ReadsOnlyWholeVersionTexts) {
  struct Case {
    const char* text;
    std::optional<VersionKey> want;
  };
  // Builds an expected key; the four numbers are given in full, so a row such as "7" also shows
  // that missing ones read as "0".
  auto k = [](const char* a, const char* b, const char* c, const char* d, const char* tag = "") {
    return std::optional<VersionKey>(VersionKey{{a, b, c, d}, tag});
  };
  const Case cases[] = {
      {"1.1.4", k("1", "1", "4", "0")},
      {"v1.2", k("1", "2", "0", "0")},
      {" 1.2.0-beta.2 ", k("1", "2", "0", "0", "beta.2")},
      {"01.002", k("1", "2", "0", "0")},
      {"1.2.3.4", k("1", "2", "3", "4")},
      {"7", k("7", "0", "0", "0")},
      {"1.2.0-beta-2", k("1", "2", "0", "0", "beta-2")},
      {"1.2.0-rc 1", k("1", "2", "0", "0", "rc 1")},
      {"00000000000000000000000000012.0", k("12", "0", "0", "0")},
      {"1.2.3.4.5", std::nullopt},
      {"V1.2", std::nullopt},
      {"1.2.0-", std::nullopt},
      {"1.2.0 beta", std::nullopt},
      {"1.2.x", std::nullopt},
      {"1.2.0-beta\n2", std::nullopt},
      {"", std::nullopt},
      {"1..2", std::nullopt},
      {".1", std::nullopt},
      {"1.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(_vkey(c.text), c.want) << '"' << c.text << '"';
}

// Tags compare character by character, not by number: "beta.10" is not newer than "beta.9" because
// '1' sorts before '9', and "beta" comes before "beta.1" as its prefix. "1.1.4.0.1" gives false
// because five numbers can't be read.
TEST(IsNewer, OrdersNumbersThenTags) {
  struct Case {
    const char* a;
    const char* b;
    bool want;
  } const cases[] = {
      {"1.2.0", "1.1.9", true},
      {"1.10.0", "1.9.9", true},
      {"1.1.4.1", "1.1.4", true},
      {"2", "1.1.4", true},
      {"v1.2.1", "1.2.0", true},
      {"1.1.3", "1.1.4", false},
      {"1.2", "1.2.0", false},
      {"1.1.4", "1.1.4", false},
      {"1.2.0-beta.2", "1.2.0-beta.2", false},
      {"1.2.0", "1.2.0-beta.2", true},
      {"1.2.0-beta.2", "1.2.0", false},
      {"1.2.0-rc1", "1.2.0-beta.2", true},
      {"1.2.0-beta.10", "1.2.0-beta.9", false},
      {"1.2.0-Beta", "1.2.0-alpha", false},
      {"1.2.0-beta", "1.2.0-beta.1", false},
      {"1.1.4.0.1", "1.1.4", false},
      {"V1.2.0", "1.1.4", false},
      {"2.0.0-", "1.1.4", false},
      {"1.2.0", "abc", false},
      {"100000000000000000000000.0", "99999999999999999999999.9", true},
      {"1.2.0-\xc3\xa9", "1.2.0-z", true},  // code point order, not signed bytes
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace vantrel
