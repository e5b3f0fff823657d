/*
 * Exercises parse_json on key order, on the exact depth where refusal begins and on malformed
 * text, using generated bracket strings.
 */
#include "sysaccess/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

std::string arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Wraps the number 1 in depth objects: objects(2) gives {"a":{"a":1}}.
std::string objects(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += R"({"a":)";
  return s + "1" + std::string(depth, '}');
}

TEST(ParseJson, KeepsKeyOrderAndRefusesDeepNestingAsNoJson) {
  Json doc = parse_json(R"({"z": 1, "a": [true, {"m": null}]})");
  EXPECT_EQ(doc.dump(), R"({"z":1,"a":[true,{"m":null}]})");

  EXPECT_NO_THROW(parse_json(arrays(JSON_MAX_DEPTH)));
  EXPECT_NO_THROW(parse_json(objects(JSON_MAX_DEPTH)));
  // One level past the bound, then far past it; the last text opens its deep part only after a
  // complete, shallow sibling.
  for (const std::string& deep :
       {arrays(JSON_MAX_DEPTH + 1), objects(JSON_MAX_DEPTH + 1), arrays(100000),
        R"({"items": [], "x": )" + objects(50000) + "}"}) {
    try {
      parse_json(deep);
      ADD_FAILURE() << "not refused: " << deep.substr(0, 40);
    } catch (const Json::parse_error& e) {
      EXPECT_NE(std::string(e.what()).find("nesting deeper than 64 levels"), std::string::npos)
          << e.what();
    }
  }
  // The callback sees the outermost bracket at depth 0, so the fourth arrives as 3 and passes, the
  // fifth as 4 and throws.
  EXPECT_NO_THROW(parse_json(arrays(4), 4));
  EXPECT_THROW(parse_json(arrays(5), 4), Json::parse_error);
  EXPECT_THROW(parse_json("{oops"), Json::parse_error);
  EXPECT_THROW(parse_json(""), Json::parse_error);
}

}  // namespace
}  // namespace vantrel
