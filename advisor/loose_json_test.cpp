#include "advisor/loose_json.h"

#include <gtest/gtest.h>

#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

TEST(LooseJson, TruthAndWrittenForm) {
  struct Case {
    Json v;
    bool truth;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Json(), false, "None"},
      {Json(false), false, "False"},
      {Json(true), true, "True"},
      {Json(0), false, "0"},
      {Json(0.0), false, "0.0"},
      {Json(1000.0), true, "1000.0"},
      {Json(3.2), true, "3.2"},
      {Json(-7), true, "-7"},
      {Json(""), false, ""},
      {Json("x y "), true, "x y "},
      {Json::array(), false, "[]"},
      {Json::object(), false, "{}"},
      {Json::array({1, "a"}), true, R"([1,"a"])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truthy(c.v), c.truth) << c.v.dump();
    EXPECT_EQ(value_text(c.v), c.text) << c.v.dump();
  }
}

// Fractions as Python writes them: a whole number keeps ".0" up to 1e16, and
// the exponent form starts at 1e16 and below 1e-4; in a text and in JSON alike.
TEST(LooseJson, FractionsAroundTheExponentBoundaries) {
  struct Case {
    double v;
    std::string text;
  };
  const std::vector<Case> cases = {
      {999999999999999.0, "999999999999999.0"},
      {999999999999999.9, "999999999999999.9"},
      {1e15, "1000000000000000.0"},
      {-1e15, "-1000000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {9999999999999998.0, "9999999999999998.0"},
      {-9999999999999998.0, "-9999999999999998.0"},
      {1e16, "1e+16"},
      {-1e16, "-1e+16"},
      {1.5e16, "1.5e+16"},
      {1e22, "1e+22"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-0.0, "-0.0"},
      {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_text(Json(c.v)), c.text) << c.text;
    EXPECT_EQ(dump_json(Json::array({c.v})), "[" + c.text + "]") << c.text;
  }
  // Whole numbers held as integers never take a fraction or an exponent.
  EXPECT_EQ(value_text(Json(std::int64_t{10000000000000000})), "10000000000000000");
  EXPECT_EQ(dump_json(Json::parse(R"({"a":1e15,"b":[1e16,2]})"), 0),
            "{\n\"a\": 1000000000000000.0,\n\"b\": [\n1e+16,\n2\n]\n}");
}

// The layout of the JSON library is kept: separators, indentation at every
// depth, empty lists and maps, escapes.
TEST(LooseJson, JsonLayout) {
  const Json v = Json::parse(R"({"k":[1,{"x":null,"y":[]},{}],"s":"\u00e9\"\n","t":true})");
  for (int indent : {-1, 0, 2}) {
    EXPECT_EQ(dump_json(v, indent, false), v.dump(indent)) << indent;
    EXPECT_EQ(dump_json(v, indent, true), v.dump(indent, ' ', true)) << indent;
  }
}

TEST(LooseJson, UnicodeWhiteSpaceAndCuts) {
  EXPECT_EQ(strip_unicode_space("\xE3\x80\x80 \t\xC2\xA0x y\n\xE2\x80\xA8"), "x y");
  EXPECT_EQ(strip_unicode_space(" \x1F "), "");
  // A broken byte at an end is no white space and stays.
  EXPECT_EQ(strip_unicode_space(" \xC3"), "\xC3");
  // Cut by characters: five two-byte letters give two of them, never half.
  EXPECT_EQ(utf8_prefix("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
}

TEST(LooseJson, WriterNeverThrowsOnBrokenText) {
  Json v = Json::object();
  v["out"] = std::string("caf\xE9");
  EXPECT_NO_THROW(dump_json(v));
  EXPECT_EQ(dump_json(v, -1, true), R"({"out":"caf\ufffd"})");
  EXPECT_NO_THROW(value_text(Json::array({std::string("\xFF")})));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

Json nested(std::size_t depth) {
  std::string s(depth, '[');
  s += std::string(depth, ']');
  return Json::parse(s);
}

TEST(LooseJson, DeepNestingIsNeverWrittenOut) {
  EXPECT_EQ(json_depth(Json(1)), 0u);
  EXPECT_EQ(json_depth(Json::parse(R"({"a":[1,{"b":[]}]})")), 4u);
  EXPECT_EQ(value_text(nested(JSON_MAX_DEPTH)), std::string(JSON_MAX_DEPTH, '[') +
                                                   std::string(JSON_MAX_DEPTH, ']'));
  // Deep enough to overflow the stack of a recursive writer.
  Json deep = nested(1000000);
  EXPECT_EQ(value_text(deep), "[...]");
  EXPECT_THROW(dump_json(deep), std::runtime_error);

  const std::string at_limit =
      std::string(JSON_MAX_DEPTH, '[') + std::string(JSON_MAX_DEPTH, ']');
  EXPECT_TRUE(try_parse_json(at_limit));
  EXPECT_FALSE(try_parse_json("[" + at_limit + "]"));
  EXPECT_FALSE(try_parse_json("{\"a\": [" + at_limit + "], \"b\": 1}"));
  EXPECT_TRUE(try_parse_json(R"({"a": "[[[[[[\"[[[", "b": 1})"));
  EXPECT_FALSE(try_parse_json("{"));
}

}  // namespace
}  // namespace vantrel
