#include "sysaccess/text_util.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vantrel {
namespace {

TEST(ValidUtf8, BadBytesBecomeOneReplacementEach) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80", "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"J\xFCrgen", "J" + r + "rgen"},                  // a Latin-1 name
      {"\xC0\xAF", r + r},                              // overlong
      {"\xE0\x80\xAF", r + r + r},                      // overlong, three bytes
      {"\xED\xA0\x80", r + r + r},                      // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},              // beyond U+10FFFF
      {"ab\xE2\x82", "ab" + r + r},                     // cut short at the end
      {"\xE2\x82x", r + r + "x"},                       // cut short by a plain byte
      {"\x80\xBF", r + r},                              // lone continuation bytes
  };
  for (const auto& c : cases) {
    std::string got = valid_utf8(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    // What comes out is always writable as JSON.
    EXPECT_NO_THROW(nlohmann::json(got).dump(-1, ' ', true)) << c.in;
  }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(PackageMatches, StarsLetterCaseAndTheWholeName) {
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  } const cases[] = {
      {"*CandyCrush*", "king.com.CandyCrushSaga", true},
      {"microsoft.bingnews", "Microsoft.BingNews", true},
      {"microsoft.bingnews", "Microsoft.BingNewsBeta", false},
      {"Microsoft.BingNews*", "Microsoft.BingNews", true},
      {"A?B", "AxB", false},  // "?" is no wildcard
      {"A.B", "AxB", false},  // nor is "."
      {"*", "", true},
      {"", "", true},
      {"", "x", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*ab", "aab", true},  // the star must give back what it took
      {"**x**", "yyxyy", true},
      {"*.Xbox*", "Microsoft.XboxApp", true},
      {"*.Xbox*", "XboxApp", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(package_matches(c.pattern, c.name), c.want) << c.pattern << " ~ " << c.name;
  }
  // Many stars over a long name stay fast (an expression engine backtracks).
  EXPECT_FALSE(package_matches("*a*a*a*a*a*a*a*a*b", std::string(5000, 'a')));
}

}  // namespace
}  // namespace vantrel
