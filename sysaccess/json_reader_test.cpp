#include "sysaccess/json_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

std::string arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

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
  EXPECT_NO_THROW(parse_json(arrays(4), 4));
  EXPECT_THROW(parse_json(arrays(5), 4), Json::parse_error);
  EXPECT_THROW(parse_json("{oops"), Json::parse_error);
  EXPECT_THROW(parse_json(""), Json::parse_error);
}

// What the library's own reader makes of the same text, for comparison.
Json library_reading(const std::string& text) { return Json::parse(text); }

std::string many_keys(std::size_t n, const std::string& prefix = "key") {
  std::string s = "{";
  for (std::size_t i = 0; i < n; ++i) {
    s += (i ? ",\"" : "\"") + prefix + std::to_string(i) + "\":" + std::to_string(i);
  }
  return s + "}";
}

TEST(ParseJson, ReadsLikeTheLibraryKeysInFileOrder) {
  // Objects on both sides of the point where their keys get an index, nested
  // in lists and in each other, with keys written twice (first place, last
  // value) and values of every kind.
  std::string wide = many_keys(40);
  std::string wide_again = wide.substr(0, wide.size() - 1) + R"(,"key3":"again","key39":[1],"x":{}})";
  const std::vector<std::string> texts = {
      R"({"z": 1, "a": [true, {"m": null}], "z": 2, "s": "caf\u00e9", "f": -1.5e3, "u": 18446744073709551615})",
      "[" + wide + "," + wide_again + ",[" + wide + "]]",
      R"({"outer": )" + wide_again + R"(, "list": [)" + wide + R"(, {"a": )" + wide + "}]}",
      R"({"a": 1, "a": {"b": 2}, "a": [3]})",
      "[]", "{}", "\"text\"", "null", "0",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(parse_json(text).dump(), library_reading(text).dump()) << text.substr(0, 60);
  }
  EXPECT_EQ(parse_json(R"({"z": 1, "a": 2, "z": 3})").dump(), R"({"z":3,"a":2})");
  Json doc = parse_json(wide_again);
  EXPECT_EQ(doc.size(), 41u);
  EXPECT_EQ(doc.begin().key(), "key0");
  EXPECT_EQ(doc["key3"], "again");
  EXPECT_EQ((--doc.end()).key(), "x");
}

// An insertion-ordered object searched on every insert made a file of
// 100,000 keys cost many seconds; it must cost about as much as any other
// text of its size.
TEST(ParseJson, ObjectsWithVeryManyKeysTakeLinearTime) {
  const std::string flat = many_keys(100000);
  const std::string nested = R"({"items":[)" + many_keys(100000, "a") + "," +
                             many_keys(100000, "b") + R"(],"tail":)" + many_keys(50000) + "}";
  for (const std::string* text : {&flat, &nested}) {
    const auto start = std::chrono::steady_clock::now();
    Json doc = parse_json(*text);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 2.0) << text->size() << " bytes";
    EXPECT_EQ(doc.dump(), *text);
  }
}

TEST(ParseJson, RefusesTextLargerThanTheBound) {
  EXPECT_NO_THROW(parse_json("[1, 2]", JSON_MAX_DEPTH, 6));
  try {
    parse_json("[1, 22]", JSON_MAX_DEPTH, 6);
    ADD_FAILURE() << "not refused";
  } catch (const Json::parse_error& e) {
    EXPECT_NE(std::string(e.what()).find("document larger than 6 bytes"), std::string::npos)
        << e.what();
  }
  const std::string at_bound = "\"" + std::string(JSON_MAX_BYTES - 2, 'a') + "\"";
  EXPECT_NO_THROW(parse_json(at_bound));
  EXPECT_THROW(parse_json(at_bound + " "), Json::parse_error);
}

// A value costs tens of bytes in memory however short its text: a file of
// 16 MiB of "[]," would take hundreds of megabytes, and a folder of them
// gigabytes. Past the bound on values the document is refused like any
// unreadable text.
TEST(ParseJson, RefusesMoreValuesThanTheBound) {
  EXPECT_NO_THROW(parse_json("[1, {\"a\": null}, []]", JSON_MAX_DEPTH, JSON_MAX_BYTES, 5));
  for (const char* over :
       {"[1, {\"a\": null}, [], 2]", "[[[[[[]]]]]]", "{\"a\":1,\"b\":2,\"c\":3,\"d\":[4]}"}) {
    try {
      parse_json(over, JSON_MAX_DEPTH, JSON_MAX_BYTES, 5);
      ADD_FAILURE() << "not refused: " << over;
    } catch (const Json::parse_error& e) {
      EXPECT_NE(std::string(e.what()).find("document of more than 5 values"), std::string::npos)
          << e.what();
    }
  }

  // At the default bound: the list itself and its numbers.
  auto numbers = [](std::size_t values) {
    std::string s = "[";
    for (std::size_t i = 1; i < values; ++i) s += i > 1 ? ",0" : "0";
    return s + "]";
  };
  EXPECT_EQ(parse_json(numbers(JSON_MAX_VALUES)).size(), JSON_MAX_VALUES - 1);
  EXPECT_THROW(parse_json(numbers(JSON_MAX_VALUES + 1)), Json::parse_error);

  std::string empties = "[";
  while (empties.size() + 3 < JSON_MAX_BYTES) empties += "[],";
  empties += "[]]";
  ASSERT_LE(empties.size(), JSON_MAX_BYTES);
  EXPECT_THROW(parse_json(empties), Json::parse_error);
}

TEST(ReadJsonText, StopsJustPastTheBound) {
  for (std::size_t size : {std::size_t{0}, std::size_t{70000}, JSON_MAX_BYTES, JSON_MAX_BYTES + 1,
                           JSON_MAX_BYTES + 100000}) {
    std::istringstream in(std::string(size, 'x'));
    const std::string got = read_json_text(in);
    EXPECT_EQ(got.size(), std::min(size, JSON_MAX_BYTES + 1)) << size;
    EXPECT_FALSE(in.bad());
  }
}

// A source of `size` bytes that counts what is taken from it.
class CountingSource : public std::streambuf {
 public:
  explicit CountingSource(std::size_t size) : left_(size) {}
  std::size_t taken = 0;

 protected:
  int_type underflow() override {
    if (left_ == 0) return traits_type::eof();
    const std::size_t n = std::min(left_, sizeof buf_);
    std::fill_n(buf_, n, 'x');
    left_ -= n;
    taken += n;
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  std::size_t left_;
  char buf_[4096];
};

// A file far larger than the bound (one that grows while it is read, or a
// device without end) is never taken whole: the reader stops a little past
// the bound, not at the end of the source.
TEST(ReadJsonText, TakesNoMoreFromTheSourceThanTheBound) {
  CountingSource source(4 * JSON_MAX_BYTES);
  std::istream in(&source);
  EXPECT_EQ(read_json_text(in).size(), JSON_MAX_BYTES + 1);
  EXPECT_LE(source.taken, JSON_MAX_BYTES + (std::size_t{64} << 10));
}

}  // namespace
}  // namespace vantrel
