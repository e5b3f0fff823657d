#include "tweakactions/jobs.h"

#include <fstream>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sysaccess/text_util.h"
#include "testing/temp_dir.h"
#include "tweakactions/action_test_support.h"
#include "tweakactions/record_checks.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::reread;
using test::ScriptedBackend;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const MachineFacts kCtx = simulated_facts();
constexpr std::uint64_t kMiB = 1048576;
const std::string kSeparator = IS_WIN ? "\\" : "/";

void write_file(const fs::path& p, std::uint64_t size) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << std::string(static_cast<std::size_t>(size), 'x');
}

std::string u8(const fs::path& p) { return path_to_utf8(p); }

// The platform's file operations with a test's own environment, and files
// whose removal fails as if they were in use.
class TestOps : public SystemOps {
 public:
  explicit TestOps(SystemOps& inner) : inner_(inner) {}

  std::optional<std::string> env(const std::string& name) override {
    for (const auto& [k, v] : vars) {
      if (detail::iequal(k, name)) return v;
    }
    return std::nullopt;
  }
  bool exists(const fs::path& p) override { return inner_.exists(p); }
  std::vector<fs::path> list(const fs::path& dir) override { return inner_.list(dir); }
  bool is_plain_folder(const fs::path& p) override { return inner_.is_plain_folder(p); }
  std::uint64_t file_size(const fs::path& p) override { return inner_.file_size(p); }
  std::uint64_t tree_size(const fs::path& dir) override { return inner_.tree_size(dir); }
  void remove_entry(const fs::path& p) override {
    if (locked.count(u8(p.filename()))) {
      throw fs::filesystem_error("in use", p,
                                 std::make_error_code(std::errc::device_or_resource_busy));
    }
    inner_.remove_entry(p);
  }
  void remove_tree(const fs::path& dir) override {
    if (locked.empty()) return inner_.remove_tree(dir);
    // The same depth-first order, with this object's locked files.
    for (const auto& e : inner_.list(dir)) {
      if (inner_.is_plain_folder(e))
        remove_tree(e);
      else
        remove_entry(e);
    }
    inner_.remove_tree(dir);
  }
  std::optional<fs::path> resolve(const fs::path& p) override {
    if (auto it = aliases.find(u8(p)); it != aliases.end()) return it->second;
    return inner_.resolve(p);
  }
  bool is_link(const fs::path& p) override { return inner_.is_link(p); }
  void start_detached(const std::string& command_line) override {
    started.push_back(command_line);
    if (fail_start) throw BackendError("could not start " + command_line + ": denied");
  }

  std::map<std::string, std::string> vars;
  // Paths that resolve to another one, as short names do on Windows.
  std::map<std::string, fs::path> aliases;
  std::set<std::string> locked;
  std::vector<std::string> started;
  bool fail_start = false;

 private:
  SystemOps& inner_;
};

// Both implementations this platform builds (the same one off Windows).
std::vector<SystemOps*> implementations() {
  static StdSystemOps std_ops;
  std::vector<SystemOps*> out = {&default_system_ops()};
  if (IS_WIN) out.push_back(&std_ops);
  return out;
}

TEST(Wipe, EmptiesFolderAndCountsSizes) {
  for (SystemOps* ops : implementations()) {
    test::TempDir tmp;
    const fs::path dir = tmp.path() / "temp";
    write_file(dir / "a.tmp", 1000);
    write_file(dir / "sub" / "deep" / "b.tmp", 2000);
    write_file(dir / "sub" / "c.tmp", 30);
    fs::create_directories(dir / "empty");
    EXPECT_EQ(_wipe_path(dir, *ops), std::make_pair(std::uint64_t{3030}, std::uint64_t{0}));
    EXPECT_TRUE(fs::exists(dir));
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(_wipe_path(tmp.path() / "missing", *ops),
              std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
    write_file(tmp.path() / "file", 1);
    EXPECT_THROW(_wipe_path(tmp.path() / "file", *ops), std::exception);  // not a folder
  }
}

TEST(Wipe, LinksGoAsLinksAndTargetsStay) {
  for (SystemOps* ops : implementations()) {
    test::TempDir tmp;
    const fs::path dir = tmp.path() / "temp";
    const fs::path keep = tmp.path() / "keep";
    write_file(keep / "target.bin", 500);
    write_file(keep / "inner" / "x.bin", 7);
    fs::create_directories(dir / "sub");
    std::error_code ec;
    fs::create_symlink(keep / "target.bin", dir / "file_link", ec);
    if (!ec) fs::create_directory_symlink(keep / "inner", dir / "dir_link", ec);
    if (!ec) fs::create_directory_symlink(keep, dir / "sub" / "nested_link", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    const auto [freed, failed] = _wipe_path(dir, *ops);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(freed, 500u);  // the file link counts its target; folder links are not entered
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(fs::file_size(keep / "target.bin"), 500u);
    EXPECT_TRUE(fs::exists(keep / "inner" / "x.bin"));
  }
}

TEST(Wipe, InUseEntriesFailAlone) {
  test::TempDir tmp;
  TestOps ops(default_system_ops());
  ops.locked = {"locked.tmp"};
  const fs::path dir = tmp.path() / "temp";
  write_file(dir / "a.tmp", 100);
  write_file(dir / "locked.tmp", 200);
  write_file(dir / "folder" / "0_first.tmp", 10);
  write_file(dir / "folder" / "locked.tmp", 20);
  write_file(dir / "z.tmp", 300);
  const auto [freed, failed] = _wipe_path(dir, ops);
  EXPECT_EQ(failed, 2u);
  EXPECT_EQ(freed, 400u);  // nothing of the half-removed folder is counted
  EXPECT_TRUE(fs::exists(dir / "locked.tmp"));
  EXPECT_TRUE(fs::exists(dir / "folder" / "locked.tmp"));
  EXPECT_FALSE(fs::exists(dir / "a.tmp"));
  EXPECT_FALSE(fs::exists(dir / "z.tmp"));
}

TEST(Wipe, RealInUseAndReadOnlyFilesOnWindows) {
  if (!IS_WIN) GTEST_SKIP() << "open files and read-only attributes stop deletion on Windows only";
  test::TempDir tmp;
  const fs::path dir = tmp.path() / "temp";
  write_file(dir / "open.tmp", 10);
  write_file(dir / "ro.tmp", 10);
  write_file(dir / "gone.tmp", 10);
  fs::permissions(dir / "ro.tmp", fs::perms::owner_write, fs::perm_options::remove);
  {
    std::ofstream hold(dir / "open.tmp", std::ios::app);
    const auto [freed, failed] = _wipe_path(dir, default_system_ops());
    EXPECT_EQ(freed, 10u);
    EXPECT_EQ(failed, 2u);
  }
  EXPECT_TRUE(fs::exists(dir / "ro.tmp"));
  EXPECT_FALSE(fs::exists(dir / "gone.tmp"));
  fs::permissions(dir / "ro.tmp", fs::perms::owner_write, fs::perm_options::add);
}

// A temp folder sandbox: TEMP and the Windows folder, with their own files.
struct Machine {
  test::TempDir tmp;
  TestOps ops{default_system_ops()};
  fs::path root = tmp.path();
  Machine() {
    ops.vars = {{"SystemRoot", u8(root / "Windows")},
                {"ProgramFiles", u8(root / "Program Files")},
                {"ProgramData", u8(root / "ProgramData")},
                {"USERPROFILE", u8(root / "Users" / "ann")},
                {"LOCALAPPDATA", u8(root / "Users" / "ann" / "AppData" / "Local")}};
    write_file(root / "Windows" / "Temp" / "w.tmp", kMiB);
    write_file(root / "Windows" / "notepad.exe", 5);
    write_file(root / "Program Files" / "App" / "app.exe", 5);
    write_file(root / "ProgramData" / "data.bin", 5);
    write_file(root / "Users" / "ann" / "AppData" / "Local" / "Temp" / "u.tmp", kMiB / 2);
    write_file(root / "Users" / "ann" / "Documents" / "thesis.doc", 5);
    write_file(root / "Users" / "bob" / "Documents" / "bob.doc", 5);
  }
  std::string job() {
    ScriptedBackend b;
    b.simulated = false;
    return job_clear_temp(b, kCtx, ops);
  }
  bool user_files_intact() {
    for (const auto& p :
         {root / "Windows" / "notepad.exe", root / "Program Files" / "App" / "app.exe",
          root / "ProgramData" / "data.bin", root / "Users" / "ann" / "Documents" / "thesis.doc",
          root / "Users" / "bob" / "Documents" / "bob.doc"}) {
      if (!fs::exists(p)) return false;
    }
    return true;
  }
};

TEST(ClearTemp, EmptiesBothFolders) {
  Machine m;
  m.ops.vars["TEMP"] = u8(m.root / "Users" / "ann" / "AppData" / "Local" / "Temp");
  EXPECT_EQ(m.job(), "freed 2 MB, 0 items in use were skipped");  // 1.5 MiB rounds to 2
  EXPECT_TRUE(fs::is_empty(m.root / "Windows" / "Temp"));
  EXPECT_TRUE(m.user_files_intact());
  m.ops.vars.erase("TEMP");
  EXPECT_EQ(m.job(), "freed 0 MB, 0 items in use were skipped");
}

TEST(ClearTemp, RefusesFoldersThatAreNotTempFolders) {
  struct Case {
    std::function<std::string(const fs::path&)> temp;
    std::string reason;
  } cases[] = {
      {[](const fs::path& r) { return u8(r.root_path()); }, "a drive root"},
      {[](const fs::path& r) { return u8(r / "Windows"); }, "the Windows folder"},
      {[](const fs::path& r) { return u8(r / "Windows") + kSeparator; }, "the Windows folder"},
      {[](const fs::path& r) { return u8(r / "Program Files"); }, "a program folder"},
      {[](const fs::path& r) { return u8(r / "ProgramData"); }, "the ProgramData folder"},
      {[](const fs::path& r) { return u8(r / "Users" / "ann"); }, "a user profile folder"},
      {[](const fs::path& r) { return u8(r / "Users" / "bob"); }, "a user profile folder"},
      {[](const fs::path& r) { return u8(r / "Users"); }, "the user profiles folder"},
      {[](const fs::path& r) { return u8(r / "Users" / "ann" / ".." / ".."); }, "it holds"},
      {[](const fs::path&) { return std::string("Temp"); }, "not an absolute path"},
  };
  for (const auto& c : cases) {
    Machine m;
    const std::string temp = c.temp(m.root);
    m.ops.vars["TEMP"] = temp;
    const std::string msg = m.job();
    EXPECT_THAT(msg, HasSubstr("; refused to empty " + temp + " (" + c.reason)) << temp;
    EXPECT_THAT(msg, ::testing::StartsWith("freed 1 MB, 0 items in use were skipped")) << temp;
    EXPECT_TRUE(m.user_files_intact()) << temp;
  }
}

TEST(ClearTemp, RefusesWhatTheFolderFinallyNames) {
  // A short name (or any other form) that resolves to a guarded folder.
  Machine m;
  const std::string short_name = u8(m.root / "PROGRA~1");
  m.ops.aliases[short_name] = m.root / "Program Files";
  m.ops.vars["TEMP"] = short_name;
  EXPECT_THAT(m.job(), HasSubstr("; refused to empty " + short_name + " (a program folder)"));
  // A guarded folder written in a form of its own: the TEMP folder holds it.
  Machine w;
  const std::string win_short = u8(w.root / "WINDOW~1");
  w.ops.vars["SystemRoot"] = win_short;
  w.ops.aliases[win_short] = w.root / "Windows";
  w.ops.vars["TEMP"] = u8(w.root / "Windows");
  EXPECT_THAT(w.job(), HasSubstr("(the Windows folder)"));
  EXPECT_TRUE(w.user_files_intact());
}

TEST(ClearTemp, RefusesLinkedFolders) {
  Machine m;
  write_file(m.root / "elsewhere" / "precious.doc", 10);
  std::error_code ec;
  fs::create_directory_symlink(m.root / "Windows", m.root / "win_link", ec);
  if (!ec) fs::create_directory_symlink(m.root / "elsewhere", m.root / "other_link", ec);
  if (!ec) fs::create_directory_symlink(m.root, m.root / "root_link", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  struct Case {
    fs::path temp;
    std::string reason;
  } cases[] = {
      {m.root / "win_link", "a linked folder"},
      {m.root / "other_link", "a linked folder"},
      {m.root / "root_link" / "Windows", "the Windows folder"},
      {m.root / "root_link" / "Users" / "ann", "a user profile folder"},
  };
  for (const auto& c : cases) {
    m.ops.vars["TEMP"] = u8(c.temp);
    write_file(m.root / "Windows" / "Temp" / "w.tmp", 1);
    EXPECT_THAT(m.job(), HasSubstr("; refused to empty " + u8(c.temp) + " (" + c.reason + ")"));
    EXPECT_TRUE(m.user_files_intact()) << u8(c.temp);
    EXPECT_TRUE(fs::exists(m.root / "elsewhere" / "precious.doc")) << u8(c.temp);
  }
}

TEST(ClearTemp, TempValueIsNotExpandedAgain) {
  Machine m;
  write_file(m.root / "%VICTIM%" / "literal.tmp", 10);
  write_file(m.root / "victim" / "precious.doc", 10);
  m.ops.vars["VICTIM"] = "victim";
  m.ops.vars["TEMP"] = u8(m.root / "%VICTIM%");
  m.job();
  EXPECT_TRUE(fs::exists(m.root / "victim" / "precious.doc"));
  EXPECT_FALSE(fs::exists(m.root / "%VICTIM%" / "literal.tmp"));
}

TEST(ClearThumbs, RemovesOnlyThumbnailCaches) {
  Machine m;
  const fs::path dir =
      m.root / "Users" / "ann" / "AppData" / "Local" / "Microsoft" / "Windows" / "Explorer";
  ScriptedBackend b;
  b.simulated = false;
  EXPECT_EQ(job_clear_thumbs(b, kCtx, m.ops),
            "removed 0 cache files (files in use are cleared after restart)");
  write_file(dir / "thumbcache_32.db", 1);
  write_file(dir / "THUMBCACHE_IDX.DB", 1);
  write_file(dir / "thumbcache_.db", 1);
  write_file(dir / "thumbcache_x.db.bak", 1);
  write_file(dir / "iconcache_16.db", 1);
  write_file(dir / "thumbcache_busy.db", 1);
  m.ops.locked = {"thumbcache_busy.db"};
  EXPECT_EQ(job_clear_thumbs(b, kCtx, m.ops),
            "removed 3 cache files (files in use are cleared after restart)");
  EXPECT_TRUE(fs::exists(dir / "thumbcache_x.db.bak"));
  EXPECT_TRUE(fs::exists(dir / "iconcache_16.db"));
  EXPECT_TRUE(fs::exists(dir / "thumbcache_busy.db"));
  EXPECT_THAT(b.commands, IsEmpty());
}

TEST(ClearWuCache, StopsEmptiesAndRestarts) {
  Machine m;
  write_file(m.root / "Windows" / "SoftwareDistribution" / "Download" / "x.cab", 3 * kMiB);
  ScriptedBackend b;
  b.simulated = false;
  EXPECT_EQ(job_clear_wu_cache(b, kCtx, m.ops), "freed 3 MB");
  EXPECT_THAT(b.commands, ElementsAre("net stop wuauserv", "net stop bits", "net start bits",
                                      "net start wuauserv"));
  // The services start again even when the folder cannot be listed.
  fs::remove_all(m.root / "Windows" / "SoftwareDistribution" / "Download");
  write_file(m.root / "Windows" / "SoftwareDistribution" / "Download", 1);
  b.commands.clear();
  EXPECT_THROW(job_clear_wu_cache(b, kCtx, m.ops), std::exception);
  EXPECT_THAT(b.commands, ElementsAre("net stop wuauserv", "net stop bits", "net start bits",
                                      "net start wuauserv"));
}

TEST(ClearEventLogs, ClearsEveryListedLog) {
  ScriptedBackend b;
  b.simulated = false;
  b.answer = [](const std::string& cmd) -> std::optional<CmdResult> {
    if (cmd == "wevtutil el") return CmdResult{0, "Application\r\n\r\n  System  \nSetup\n   \n"};
    if (cmd == "wevtutil cl Setup") return CmdResult{5, "Access is denied."};
    return CmdResult{0, ""};
  };
  EXPECT_EQ(job_clear_event_logs(b, kCtx), "cleared 2 logs");
  EXPECT_THAT(b.commands, ElementsAre("wevtutil el", "wevtutil cl Application",
                                      "wevtutil cl System", "wevtutil cl Setup"));
}

TEST(Jobs, SimulatedPcTouchesNothing) {
  SimBackend b;
  for (const char* job : {"clear_temp", "clear_wu_cache", "clear_thumbs", "clear_event_logs"}) {
    Py py(job, "x");
    Record bk = py.backup(b, kCtx);
    EXPECT_EQ(bk.dump(), "{}");
    py.apply(b, kCtx, bk);
    EXPECT_EQ(bk.dump(), R"({"result":"sim"})") << job;
    EXPECT_EQ(reread(bk), bk);
    EXPECT_EQ(py.check(b, kCtx), Check::Unknown);
    py.revert(b, kCtx, reread(bk));
  }
  EXPECT_THAT(b.commands, IsEmpty());
  Py restart("restart_explorer", "restart explorer");
  Record bk = restart.backup(b, kCtx);
  restart.apply(b, kCtx, bk);
  EXPECT_EQ(bk.dump(), R"({"result":"done"})");
  EXPECT_THAT(b.commands, ElementsAre("restart explorer"));
  EXPECT_FALSE(restart.reversible());
  std::vector<std::string> names;
  for (const auto& [name, fn] : JOBS) names.push_back(name);
  EXPECT_THAT(names, ElementsAre("clear_temp", "clear_wu_cache", "clear_thumbs", "clear_event_logs",
                                 "restart_explorer"));
}

TEST(Jobs, UnknownJobFailsWithItsName) {
  SimBackend b;
  Py py("nope", "no job");
  EXPECT_EQ(py.describe(), "One-time job: no job");
  Record bk = Record::object();
  try {
    py.apply(b, kCtx, bk);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "'nope'");
  }
  EXPECT_EQ(bk.dump(), "{}");
}

TEST(RestartExplorer, EndsThenStartsDetached) {
  ScriptedBackend b;
  b.simulated = false;
  TestOps ops(default_system_ops());
  b.answer = [](const std::string&) { return CmdResult{128, "ERROR: not found"}; };
  restart_explorer(b, ops);
  EXPECT_THAT(b.commands, ElementsAre("taskkill /f /im explorer.exe"));
  EXPECT_THAT(ops.started, ElementsAre("explorer.exe"));
  ops.fail_start = true;
  EXPECT_THROW(restart_explorer(b, ops), BackendError);
  EXPECT_EQ(b.commands.size(), 2u);
}

TEST(RestartExplorer, BareProgramNamesComeFromTheWindowsFolder) {
  const struct {
    const char* line;
    const char* dir;
    const char* file;
  } cases[] = {
      {"explorer.exe", R"(C:\Windows)", R"(C:\Windows\explorer.exe)"},
      {"explorer.exe", R"(C:\Windows\)", R"(C:\Windows\explorer.exe)"},
      {"explorer /select,x", R"(C:\Windows)", R"(C:\Windows\explorer.exe)"},
      {R"("explorer.exe" /e)", R"(D:\Win)", R"(D:\Win\explorer.exe)"},
      {R"(C:\Tools\x.exe)", R"(C:\Windows)", ""},
      {R"("C:\Program Files\x.exe" a)", R"(C:\Windows)", ""},
      {R"(.\explorer.exe)", R"(C:\Windows)", ""},
      {"explorer.exe", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(_program_file(c.line, c.dir), c.file) << c.line;
}

TEST(JobHelpers, MegabytesRoundHalfToEven) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 0},
                                                           {kMiB / 2, 0},
                                                           {kMiB / 2 + 1, 1},
                                                           {kMiB - 1, 1},
                                                           {kMiB, 1},
                                                           {kMiB * 3 / 2, 2},
                                                           {kMiB * 5 / 2, 2},
                                                           {kMiB * 7 / 2, 4},
                                                           {kMiB * 1000, 1000}};
  for (const auto& [bytes, mb] : cases) EXPECT_EQ(_mb(bytes), mb) << bytes;
}

TEST(JobHelpers, ExpandVarsTable) {
  TestOps ops(default_system_ops());
  ops.vars = {{"SystemRoot", R"(C:\Windows)"}, {"A_B-1", "x"}, {"EVIL", "%SystemRoot%"}};
  const std::pair<const char*, const char*> cases[] = {
      {R"(%SystemRoot%\Temp)", R"(C:\Windows\Temp)"},
      {R"(%systemroot%\Temp)", R"(C:\Windows\Temp)"},
      {R"($SystemRoot\Temp)", R"(C:\Windows\Temp)"},
      {R"(${SYSTEMROOT}\Temp)", R"(C:\Windows\Temp)"},
      {"%NOPE%\\x", "%NOPE%\\x"},
      {"$NOPE/${NOPE}", "$NOPE/${NOPE}"},
      {"100%% $$5", "100% $5"},
      {"'%SystemRoot%' %SystemRoot%", "'%SystemRoot%' C:\\Windows"},
      {"'unclosed %SystemRoot%", "'unclosed %SystemRoot%"},
      {"50% off", "50% off"},
      {"$A_B-1.txt", "x.txt"},
      {"${unclosed", "${unclosed"},
      {"$ alone", "$ alone"},
      {"%EVIL%", "%SystemRoot%"},  // one pass only
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(expand_vars(in, ops), out) << in;
}

TEST(JobHelpers, WildcardTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"thumbcache_*.db", "thumbcache_32.db", true},
      {"thumbcache_*.db", "ThumbCache_.DB", true},
      {"thumbcache_*.db", "thumbcache_32.db.x", false},
      {"thumbcache_*.db", "xthumbcache_1.db", false},
      {"*", "", true},
      {"a*b*c", "aXbYbZc", true},
      {"a?c", "abc", false},
      {"a?c", "a?c", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace vantrel
