#include "sysaccess/system_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "sysaccess/sim_backend.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

TEST(SystemInfo, SimulatedRecord) {
  SimBackend b;
  auto f = system_info(b);
  EXPECT_EQ(f.to_json().dump(),
            R"({"build":26100,"ubr":0,"win11":true,"product":"Windows 11",)"
            R"("edition":"Professional","display_version":"24H2","ram_kb":33554432,)"
            R"("admin":true,"home":false})");
}

// A store of values whose sim flag can be turned off, recording each read.
class FactsBackend : public SimBackend {
 public:
  explicit FactsBackend(bool sim_flag) : sim_flag_(sim_flag) {}
  bool sim() const override { return sim_flag_; }
  std::optional<RegValue> reg_get(const std::string& path, const std::string& name) override {
    reads.push_back(name);
    return SimBackend::reg_get(path, name);
  }
  void put(const std::string& name, RegData data, std::uint32_t type) {
    reg_set(R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion)", name, std::move(data), type);
  }
  std::vector<std::string> reads;

 private:
  bool sim_flag_;
};

TEST(SystemInfo, SimFlagGivesSimulatedFactsWithoutReading) {
  FactsBackend b(true);
  b.put("EditionID", std::string("Core"), REG_SZ_T);
  EXPECT_EQ(system_info(b), simulated_facts());
  EXPECT_THAT(b.reads, ::testing::IsEmpty());
  if constexpr (!IS_WIN) {
    // Off Windows even a real backend gets the simulated facts.
    FactsBackend real(false);
    EXPECT_EQ(system_info(real), simulated_facts());
    EXPECT_THAT(real.reads, ::testing::IsEmpty());
    EXPECT_TRUE(is_admin());
    EXPECT_FALSE(relaunch_as_admin());
  }
}

TEST(RealFacts, ReadsInOrderAndDerives) {
  FactsBackend b(false);
  b.put("EditionID", std::string("Professional"), REG_SZ_T);
  b.put("DisplayVersion", std::string("23H2"), REG_SZ_T);
  b.put("UBR", std::uint64_t{4351}, REG_DWORD_T);
  b.put("ReleaseId", std::string("2009"), REG_SZ_T);
  auto f = real_facts(b, 22631, 17179869184ull + 1023, false);
  EXPECT_THAT(b.reads, ::testing::ElementsAre("EditionID", "DisplayVersion", "UBR"));
  EXPECT_EQ(f.to_json().dump(),
            R"({"build":22631,"ubr":4351,"win11":true,"product":"Windows 11",)"
            R"("edition":"Professional","display_version":"23H2","ram_kb":16777216,)"
            R"("admin":false,"home":false})");
}

TEST(RealFacts, EdgeCases) {
  struct Case {
    const char* name;
    std::uint32_t build;
    std::optional<std::string> edition, display, release;
    std::optional<std::uint64_t> ubr;
    bool win11;
    const char* product;
    const char* display_version;
    bool home;
    std::int64_t ubr_fact;
  } cases[] = {
      {"21999 is Windows 10",
       21999,
       "Professional",
       "21H2",
       {},
       1,
       false,
       "Windows 10",
       "21H2",
       false,
       1},
      {"22000 is Windows 11",
       22000,
       "Professional",
       "21H2",
       {},
       1,
       true,
       "Windows 11",
       "21H2",
       false,
       1},
      {"empty DisplayVersion takes ReleaseId",
       19041,
       "Core",
       "",
       "2004",
       {},
       false,
       "Windows 10",
       "2004",
       true,
       0},
      {"missing DisplayVersion takes ReleaseId",
       19041,
       "Professional",
       {},
       "2009",
       3,
       false,
       "Windows 10",
       "2009",
       false,
       3},
      {"neither version value",
       19041,
       "Professional",
       {},
       {},
       {},
       false,
       "Windows 10",
       "",
       false,
       0},
      {"core in capitals",
       26100,
       "CORECOUNTRYSPECIFIC",
       "24H2",
       {},
       {},
       true,
       "Windows 11",
       "24H2",
       true,
       0},
      {"core inside the name",
       26100,
       "ProfessionalCoreN",
       "24H2",
       {},
       {},
       true,
       "Windows 11",
       "24H2",
       true,
       0},
      {"no edition", 26100, {}, "24H2", {}, {}, true, "Windows 11", "24H2", false, 0},
  };
  for (const auto& c : cases) {
    FactsBackend b(false);
    if (c.edition) b.put("EditionID", *c.edition, REG_SZ_T);
    if (c.display) b.put("DisplayVersion", *c.display, REG_SZ_T);
    if (c.release) b.put("ReleaseId", *c.release, REG_SZ_T);
    if (c.ubr) b.put("UBR", *c.ubr, REG_DWORD_T);
    auto f = real_facts(b, c.build, 0, true);
    EXPECT_EQ(f.build, c.build) << c.name;
    EXPECT_EQ(f.win11, c.win11) << c.name;
    EXPECT_EQ(f.product, c.product) << c.name;
    EXPECT_EQ(f.display_version, c.display_version) << c.name;
    EXPECT_EQ(f.edition, c.edition.value_or("")) << c.name;
    EXPECT_EQ(f.home, c.home) << c.name;
    EXPECT_EQ(f.ubr, c.ubr_fact) << c.name;
    EXPECT_EQ(f.ram_kb, 0) << c.name;
    EXPECT_TRUE(f.admin) << c.name;
  }
}

TEST(DataDir, RecreatesSubfolders) {
  test::TempDir tmp;
  for (bool simulated : {false, true}) {
    auto d = data_dir(simulated);
    EXPECT_EQ(d, tmp.data());
    std::filesystem::remove_all(d / "logs");
    EXPECT_EQ(data_dir(simulated), d);
    for (const char* sub : {"undo", "backups", "logs"})
      EXPECT_TRUE(std::filesystem::is_directory(d / sub));
  }
}

// The simulated PC's folder is under the temporary folder everywhere; the
// real PC's is under ProgramData on Windows, so neither kind of run ever
// sees the other's sessions there. Off Windows there is no real PC to keep
// apart from, and both are the temporary folder's.
TEST(DataDir, EachKindOfPcHasItsFolder) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  EXPECT_EQ(data_dir(true), tmp.data());
  EXPECT_EQ(data_dir(false), tmp.real_data());
  EXPECT_EQ(tmp.real_data() == tmp.data(), !IS_WIN);
  if (IS_WIN) {
    // Neither call makes anything of the other kind's folder.
    std::filesystem::remove_all(tmp.real_data().parent_path());
    data_dir(true);
    EXPECT_FALSE(std::filesystem::exists(tmp.real_data().parent_path()));
    std::filesystem::remove_all(tmp.data().parent_path());
    data_dir(false);
    EXPECT_FALSE(std::filesystem::exists(tmp.data().parent_path()));
  }
}

TEST(QuoteWindowsArgs, Cases) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"a", "b"}, "a b"},
      {{""}, R"("")"},
      {{"a b"}, R"("a b")"},
      {{R"(C:\dir with blank\)"}, R"("C:\dir with blank\\")"},
      {{R"(no\blank\)"}, R"(no\blank\)"},
      {{R"(say "hi")"}, R"("say \"hi\"")"},
      {{R"(a\"b)"}, R"(a\\\"b)"},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_args(c.args), c.line);
}

}  // namespace
}  // namespace vantrel
