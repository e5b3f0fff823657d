#include "sysaccess/system_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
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

#ifndef _WIN32
// Off Windows the data folder lies in the temporary folder that every local
// user may write to. Its folders are made for the user alone, and one that
// is a link (planted by whoever came first, to send the program's files
// anywhere) is refused by both kinds of run, with nothing made where it
// points; the genuine folder keeps working, an older one open to others
// included.
TEST(DataDir, OffWindowsTheFoldersAreTheUsersOwnAndNoLinkIsFollowed) {
  namespace fs = std::filesystem;
  test::TempDir tmp;
  const fs::path data = tmp.data();
  const std::vector<fs::path> folders = {data.parent_path(), data, data / "undo",
                                         data / "backups", data / "logs"};
  auto mode = [](const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(data_dir(true), data);
  for (const auto& f : folders) EXPECT_EQ(mode(f), fs::perms::owner_all) << f;
  for (const auto& f : folders) fs::permissions(f, fs::perms::all);
  EXPECT_EQ(data_dir(false), data);
  for (const auto& f : folders) EXPECT_EQ(mode(f), fs::perms::owner_all) << f;

  const fs::path elsewhere = tmp.path() / "elsewhere";
  for (const auto& level : folders) {
    SCOPED_TRACE(level.string());
    fs::remove_all(data.parent_path());
    fs::create_directories(elsewhere);
    for (const auto& above : folders) {
      if (above == level) break;
      fs::create_directory(above);
    }
    fs::create_directory_symlink(elsewhere, level);
    for (bool simulated : {true, false}) {
      try {
        data_dir(simulated);
        ADD_FAILURE() << "not refused";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The data folder " + level.string() +
                      " is not a plain folder (a link or a file stands there); Vantrel PC does "
                      "not use it. Remove it and start again.");
      }
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove(level);
    EXPECT_EQ(data_dir(true), data);  // the genuine folder again
  }
}
#endif

// A run on the simulated PC must never use the real PC's folder: its undo
// would mark real sessions undone. The same folder however it is named
// (through a link, "..", a trailing separator, another letter case on
// Windows) is refused; folders apart are not.
TEST(DataDir, TheSimulatedFolderIsNeverTheRealOne) {
  namespace fs = std::filesystem;
  test::TempDir tmp;
  const fs::path pd = tmp.path() / "ProgramData";
  const fs::path other = tmp.path() / "Temp";
  fs::create_directories(pd / "sub");
  fs::create_directories(other);
  struct Case {
    const char* what;
    fs::path simulated;
    bool refused;
  } cases[] = {
      {"the same name", pd, true},
      {"through \"..\"", pd / "sub" / "..", true},
      {"with a trailing separator", fs::path(pd.string() + "/"), true},
      {"a folder apart", other, false},
      {"a folder inside", pd / "sub", false},
      {"a folder not made yet", tmp.path() / "later", false},
  };
  for (bool made : {false, true}) {
    if (made) {
      fs::create_directories(pd / "Brindlecor" / "VantrelPC");
      fs::create_directories(other / "Brindlecor" / "VantrelPC");
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (made ? ", folders made" : ""));
      const auto refusal = simulated_folder_refusal(c.simulated, pd);
      EXPECT_EQ(refusal.has_value(), c.refused);
      if (refusal) {
        EXPECT_EQ(*refusal, "The simulated PC's data folder " +
                                (c.simulated / "Brindlecor" / "VantrelPC").string() +
                                " would be the real PC's data folder, so a simulated run could "
                                "change the real PC's undo sessions. Nothing was done. Set TMP "
                                "and TEMP to a folder of your own to use the simulated PC.");
      }
    }
  }
  if (IS_WIN) {
    std::string upper = pd.string();
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(simulated_folder_refusal(upper, pd));
  } else {
    // Joined further down: the company folder a link to the real one's.
    fs::create_directories(other / "x");
    fs::create_directory_symlink(pd / "Brindlecor", other / "x" / "Brindlecor");
    EXPECT_TRUE(simulated_folder_refusal(other / "x", pd));
    EXPECT_FALSE(simulated_folder_refusal(other, pd));
    // A link to the base itself.
    fs::create_directory_symlink(pd, tmp.path() / "pd_link");
    EXPECT_TRUE(simulated_folder_refusal(tmp.path() / "pd_link", pd));
    // Where both kinds of run share the one folder by design, no run is
    // refused.
    EXPECT_FALSE(simulated_run_refusal());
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
