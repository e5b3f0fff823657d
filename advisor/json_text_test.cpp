/*
 * Pins the truth test, the written form, trimming, cutting, byte repair and printing down with
 * literal inputs and exact outputs. The cases lean on empty values and broken UTF-8, where a slip
 * would throw or lose bytes.
 */
#include "advisor/json_text.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(JsonText, TruthAndWrittenForm) {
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

TEST(JsonText, UnicodeWhiteSpaceAndCuts) {
  EXPECT_EQ(strip_space("\xE3\x80\x80 \t\xC2\xA0x y\n\xE2\x80\xA8"), "x y");
  EXPECT_EQ(strip_space(" \x1F "), "");
  // A broken byte at an end is no white space and stays.
  EXPECT_EQ(strip_space(" \xC3"), "\xC3");
  // Cut by characters: five two-byte letters give two of them, never half.
  EXPECT_EQ(cut_chars("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
}

TEST(JsonText, PrintableReplacesControlsAndBrokenBytes) {
  // The escape byte becomes one blank while its "[2J" stays as plain text; \r\n gives two blanks,
  // and the two-byte control C2 9B gives one.
  EXPECT_EQ(printable("a\x1b[2Jb\r\nc\x7f" "d\xC2\x9B" "e"), "a [2Jb  c d e");
  EXPECT_EQ(printable("ok \xFF!"), "ok \xEF\xBF\xBD!");
  // Replacement goes byte by byte here: the overlong C0 AF gives two U+FFFD, the encoded surrogate
  // ED A0 80 three.
  EXPECT_EQ(clean_utf8("a\xC0\xAF" "b\xED\xA0\x80"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(clean_utf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

TEST(JsonText, WriterNeverThrowsOnBrokenText) {
  Json v = Json::object();
  v["out"] = std::string("caf\xE9");
  EXPECT_NO_THROW(dump_json(v));
  // E9 opens a three-byte sequence that the text ends before completing, so a single U+FFFD stands
  // for it.
  EXPECT_EQ(dump_json(v, -1, true), R"({"out":"caf\ufffd"})");
  EXPECT_NO_THROW(value_text(Json::array({std::string("\xFF")})));
}

}  // namespace
}  // namespace vantrel
