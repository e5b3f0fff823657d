#include "sysaccess/backend.h"

#include <limits>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(SplitPath, Cases) {
  struct Case {
    const char* path;
    const char* hive;
    const char* sub;
  } cases[] = {
      {R"(hklm\Software\X)", "HKLM", R"(Software\X)"},
      {"HKCU", "HKCU", ""},
      {R"(HKCU\)", "HKCU", ""},
      {R"(Hku\S-1-5-19\A\B)", "HKU", R"(S-1-5-19\A\B)"},
      {R"(hkcr\*\shell)", "HKCR", R"(*\shell)"},
  };
  for (const auto& c : cases) {
    auto s = split_path(c.path);
    EXPECT_EQ(s.hive, c.hive) << c.path;
    EXPECT_EQ(s.sub, c.sub) << c.path;
  }
}

TEST(SplitPath, UnknownHiveKeepsPathInMessage) {
  for (const char* bad : {R"(HKEY_LOCAL_MACHINE\Software)", "", R"(HKLMX\a)"}) {
    try {
      split_path(bad);
      FAIL() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unknown hive in ") + bad);
    }
  }
}

// Answers key_exists from a fixed set and records every question.
class RecordingBackend : public Backend {
 public:
  explicit RecordingBackend(std::set<std::string> existing) : existing_(std::move(existing)) {}
  std::vector<std::string> asked;

  bool sim() const override { return false; }
  bool key_exists(const std::string& path) override {
    asked.push_back(path);
    return existing_.count(path) > 0;
  }
  std::optional<RegValue> reg_get(const std::string&, const std::string&) override { return {}; }
  void reg_set(const std::string&, const std::string&, const RegData&, std::uint32_t) override {}
  void reg_del_value(const std::string&, const std::string&) override {}
  void key_create(const std::string&) override {}
  void key_delete_tree(const std::string&) override {}
  bool key_is_empty(const std::string&) override { return false; }
  bool tree_has_values(const std::string&) override { return false; }
  std::vector<std::string> subkeys(const std::string&) override { return {}; }
  void export_key(const std::string&, const std::filesystem::path&) override {}
  void import_file(const std::filesystem::path&, const KeyFilter&) override {}
  void check_import(const std::filesystem::path&, const KeyFilter&) override {}
  CmdResult run(const Command&, double) override { return {}; }
  CmdResult ps(const std::string&, double) override { return {}; }
  std::set<std::string> appx_names(bool) override { return {}; }
  std::map<std::string, std::string> features(bool) override { return {}; }
  void invalidate() override {}

 private:
  std::set<std::string> existing_;
};

TEST(FirstMissing, AsksPrefixesFromDepthTwoAndStopsAtTheFirstMiss) {
  using ::testing::ElementsAre;
  using ::testing::IsEmpty;
  struct Case {
    std::set<std::string> existing;
    std::string path;
    std::optional<std::string> result;
    std::vector<std::string> asked;
  } cases[] = {
      {{R"(HKLM\SOFTWARE)"},
       R"(HKLM\SOFTWARE\A\B\C)",
       R"(HKLM\SOFTWARE\A)",
       {R"(HKLM\SOFTWARE)", R"(HKLM\SOFTWARE\A)"}},
      {{R"(HKLM\SOFTWARE)", R"(HKLM\SOFTWARE\A)"},
       R"(HKLM\SOFTWARE\A)",
       std::nullopt,
       {R"(HKLM\SOFTWARE)", R"(HKLM\SOFTWARE\A)"}},
      {{}, R"(HKCU\Software\X)", R"(HKCU\Software)", {R"(HKCU\Software)"}},
      // The caller's letter case, also of the hive, comes back unchanged.
      {{R"(hklm\software)"},
       R"(hklm\software\New)",
       R"(hklm\software\New)",
       {R"(hklm\software)", R"(hklm\software\New)"}},
      {{}, "HKLM", std::nullopt, {}},
      {{}, "", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    RecordingBackend b(c.existing);
    EXPECT_EQ(first_missing(b, c.path), c.result) << c.path;
    EXPECT_EQ(b.asked, c.asked) << c.path;
  }
}

TEST(RegTypes, NamesAndNumbers) {
  std::vector<std::pair<std::string, std::uint32_t>> want = {
      {"DWORD", 4}, {"QWORD", 11}, {"SZ", 1}, {"EXPAND_SZ", 2}, {"BINARY", 3}, {"MULTI_SZ", 7}};
  EXPECT_EQ(REG_TYPES, want);
  EXPECT_EQ(REG_TYPE_NAMES.at(3), "BINARY");
  EXPECT_EQ(REG_TYPE_NAMES.at(11), "QWORD");
  EXPECT_EQ(reg_type("MULTI_SZ"), 7u);
  EXPECT_THROW(reg_type("dword"), std::invalid_argument);
}

TEST(Jsonable, ByteStringsBecomeHexWhateverTheType) {
  const Bytes bytes{0x01, 0xAB, 0xFF};
  for (std::uint32_t type : {REG_BINARY_T, REG_SZ_T, REG_DWORD_T, 0u}) {
    EXPECT_EQ(_jsonable(bytes, type), (Json{{"hex", "01abff"}})) << type;
  }
  EXPECT_EQ(_jsonable(Bytes{}, REG_BINARY_T), (Json{{"hex", ""}}));
  EXPECT_EQ(_jsonable(std::uint64_t{1}, REG_BINARY_T), Json(1));
  EXPECT_EQ(_jsonable(std::string("x"), REG_BINARY_T), Json("x"));
}

TEST(Jsonable, FromJsonReadsHexObjects) {
  EXPECT_EQ(_from_json(Json{{"hex", "01ABff"}}), RegData(Bytes{0x01, 0xAB, 0xFF}));
  EXPECT_EQ(_from_json(Json{{"hex", " 01\tab\n ff "}}), RegData(Bytes{0x01, 0xAB, 0xFF}));
  EXPECT_EQ(_from_json(Json{{"hex", ""}}), RegData(Bytes{}));
  EXPECT_EQ(_from_json(Json("text")), RegData(std::string("text")));
  EXPECT_EQ(_from_json(Json(5)), RegData(std::uint64_t{5}));
  EXPECT_EQ(_from_json(Json::array({"a", "b"})), RegData(std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(_from_json(Json(nullptr)), RegData(std::monostate{}));
  for (const Json& bad : {Json{{"hex", "0"}}, Json{{"hex", "zz"}}, Json{{"hex", "0 1"}},
                          Json{{"other", 1}}, Json(-1), Json(1.5), Json::array({1})}) {
    EXPECT_THROW(_from_json(bad), std::invalid_argument) << bad.dump();
  }
}

TEST(Jsonable, RoundTripOfEveryType) {
  struct Case {
    RegData value;
    std::uint32_t type;
  } cases[] = {
      {std::uint64_t{0}, REG_DWORD_T},
      {std::uint64_t{0xFFFFFFFF}, REG_DWORD_T},
      {std::numeric_limits<std::uint64_t>::max(), REG_QWORD_T},
      {std::string(""), REG_SZ_T},
      {std::string("caf\xC3\xA9 \"q\"\t"), REG_SZ_T},
      {std::string(R"(%SystemRoot%\x)"), REG_EXPAND_SZ_T},
      {Bytes{}, REG_BINARY_T},
      {Bytes{0x00, 0x10, 0xFF}, REG_BINARY_T},
      {Bytes{0x7F}, 0},  // REG_NONE data read from a real registry
      {std::vector<std::string>{}, REG_MULTI_SZ_T},
      {std::vector<std::string>{"a", "", "b c"}, REG_MULTI_SZ_T},
  };
  for (const auto& c : cases) {
    Json j = _jsonable(c.value, c.type);
    EXPECT_EQ(_from_json(j), c.value) << j.dump();
    // Also through the JSON text, as backups and snapshots are stored.
    EXPECT_EQ(_from_json(Json::parse(j.dump())), c.value) << j.dump();
  }
}

}  // namespace
}  // namespace vantrel
