#include "engine/engine.h"

#include <gtest/gtest.h>

#include "engine/preview_value.h"
#include "engine/test_support.h"
#include "sysaccess/json_reader.h"
#include "sysaccess/sim_backend.h"
#include "testing/temp_dir.h"
#include "tweakactions/registry_actions.h"

namespace vantrel {
namespace {

using test::FakeClock;
using test::scripted;

#ifdef _WIN32
constexpr const char* NL = "\r\n";
#else
constexpr const char* NL = "\n";
#endif

TEST(EngineConstruction, KeepsFittingTweaksInOrderAndIndexesAll) {
  test::TempDir tmp;
  FakeClock clock(2026, 3, 9, 23, 59, 58);
  std::vector<std::string> j;
  std::vector<Tweak> list = {
      {.id = "a", .cat = "c", .name = "A", .desc = ""},
      {.id = "ten", .cat = "c", .name = "Ten only", .desc = "", .actions = {}, .os = "10"},
      {.id = "b", .cat = "c", .name = "B first", .desc = "", .actions = {}, .os = "11"},
      {.id = "b", .cat = "c", .name = "B second", .desc = ""},
  };
  Engine e(list, std::make_unique<test::MemBackend>(), clock.fn());
  EXPECT_EQ(e.info, simulated_facts());
  EXPECT_EQ(e.ctx, e.info);
  EXPECT_EQ(e.all.size(), 4u);
  std::vector<std::string> fitting;
  for (const Tweak* t : e.tweaks) fitting.push_back(t->name);
  EXPECT_EQ(fitting, (std::vector<std::string>{"A", "B first", "B second"}));
  ASSERT_EQ(e.by_id.size(), 3u);
  EXPECT_EQ(e.by_id.at("b")->name, "B second");
  EXPECT_EQ(e.by_id.at("ten")->name, "Ten only");
  EXPECT_EQ(e.log_file, tmp.data() / "logs" / "vantrel_20260309.log");
  EXPECT_TRUE(std::filesystem::is_directory(tmp.data() / "undo"));
}

TEST(EngineLog, FileLinesAndSinkKeepTheConstructionDate) {
  test::TempDir tmp;
  FakeClock clock(2026, 3, 9, 23, 59, 58);
  Engine e({}, std::make_unique<test::MemBackend>(), clock.fn());
  std::vector<std::string> seen;
  e.log("first", [&](const std::string& l) { seen.push_back(l); });
  clock.set(2026, 3, 10, 0, 0, 3);  // past midnight: same file, new time
  e.log("second");
  EXPECT_EQ(seen, (std::vector<std::string>{"23:59:58  first"}));
  EXPECT_EQ(test::slurp(e.log_file), std::string("23:59:58  first") + NL + "00:00:03  second" + NL);
  EXPECT_FALSE(std::filesystem::exists(tmp.data() / "logs" / "vantrel_20260310.log"));
}

TEST(EngineLog, UnwritableFileStillFeedsTheSinkAndSinkErrorsPassUp) {
  test::TempDir tmp;
  Engine e({}, std::make_unique<test::MemBackend>());
  std::filesystem::remove_all(tmp.data() / "logs");
  std::vector<std::string> seen;
  EXPECT_NO_THROW(e.log("hello", [&](const std::string& l) { seen.push_back(l); }));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].ends_with("  hello"));
  EXPECT_FALSE(std::filesystem::exists(tmp.data() / "logs"));
  EXPECT_THROW(e.log("x", [](const std::string&) { throw std::runtime_error("sink"); }),
               std::runtime_error);
}

// Log entries carry ids and error texts read from session files and the PC.
// Each must stay one line of valid UTF-8, the same in the file and the sink.
TEST(EngineLog, OutsideTextStaysOnePrintableLine) {
  test::TempDir tmp;
  FakeClock clock(2026, 3, 9, 12, 0, 0);
  Engine e({}, std::make_unique<test::MemBackend>(), clock.fn());
  struct Case {
    std::string msg, shown;
  } cases[] = {
      {"skip  unknown tweak \x1B[2J\x1B[3Jgone", "skip  unknown tweak  [2J [3Jgone"},
      {"skip  unknown tweak a\r\n12:00:00  UNDO  Forged",
       "skip  unknown tweak a  12:00:00  UNDO  Forged"},
      {"UNDO  X (warnings: last read: '\xFF')", "UNDO  X (warnings: last read: '\xEF\xBF\xBD')"},
      {"skip  a\u2028b\xC2\x85z", "skip  a b z"},
      {"skip  caf\xC3\xA9 \xE2\x80\x93 ok", "skip  caf\xC3\xA9 \xE2\x80\x93 ok"},
  };
  std::vector<std::string> seen, want;
  std::string file;
  for (const auto& c : cases) {
    e.log(c.msg, [&](const std::string& l) { seen.push_back(l); });
    want.push_back("12:00:00  " + c.shown);
    file += want.back() + NL;
  }
  EXPECT_EQ(seen, want);
  EXPECT_EQ(test::slurp(e.log_file), file);
}

#ifndef _WIN32
// Off Windows the data folder lies in the shared temporary folder. A link in
// place of one of its files (the day's log, a session, a session's
// temporary), pointing at a file of the user's, is never written through nor
// read: the line still reaches the sink, the planted session is neither
// listed nor undone, an apply whose temporary is a link fails and is rolled
// back, and the file pointed at stays as it was. Without the links the same
// engine logs and records as ever.
TEST(EngineFiles, PlantedLinksInTheDataFolderAreNeverFollowed) {
  namespace fs = std::filesystem;
  test::TempDir tmp;
  FakeClock clock(2026, 3, 9, 12, 0, 0);
  auto mem = std::make_unique<test::MemBackend>();
  test::MemBackend& pc = *mem;
  const std::string key = R"(HKCU\Software\VantrelTest)";
  Engine e({{.id = "a", .cat = "c", .name = "A", .desc = "", .actions = {test::set_value(key, "A", 1)}}},
           std::move(mem), clock.fn());
  const fs::path victim = tmp.path() / "bashrc";
  const std::string planted_session =
      R"({"session": "20991231_235959", "items": [{"id": "a", "backups": [{"old": 9, "type": 4}]}]})";
  test::write_file(victim, planted_session);
  const fs::path undo = tmp.data() / "undo";

  fs::create_symlink(victim, e.log_file);
  std::vector<std::string> seen;
  e.log("hello", [&](const std::string& l) { seen.push_back(l); });
  EXPECT_EQ(seen, std::vector<std::string>{"12:00:00  hello"});

  const fs::path planted = undo / "session_20991231_235959.json";
  fs::create_symlink(victim, planted);
  EXPECT_TRUE(e.sessions().empty());
  EXPECT_TRUE(e.read_sessions().empty());
  EXPECT_THROW(e.newest_session(), UnreadableNewestSession);
  EXPECT_THROW(e.undo_session(planted, {}), std::runtime_error);
  EXPECT_EQ(e.undo_tweaks({"a"}), 0);
  EXPECT_FALSE(pc.reg_get(key, "A"));  // the planted backup was not written
  fs::remove(planted);

  fs::create_symlink(victim, undo / "session_20260309_120000.json.tmp");
  const ApplyResult r = e.apply({e.by_id.at("a")});
  EXPECT_TRUE(r.ok.empty());
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_FALSE(pc.reg_get(key, "A"));  // rolled back
  EXPECT_EQ(test::slurp(victim), planted_session);
  EXPECT_TRUE(fs::is_symlink(e.log_file));

  // The genuine files.
  fs::remove(e.log_file);
  fs::remove(undo / "session_20260309_120000.json.tmp");
  clock.set(2026, 3, 9, 12, 0, 1);
  const ApplyResult ok = e.apply({e.by_id.at("a")});
  EXPECT_EQ(ok.ok, std::vector<std::string>{"a"});
  ASSERT_EQ(e.sessions().size(), 1u);
  EXPECT_EQ(test::slurp(e.log_file), "12:00:01  OK    A\n");
  EXPECT_EQ(e.undo_tweaks({"a"}), 1);
  EXPECT_FALSE(pc.reg_get(key, "A"));
}
#endif

// A run on the real PC and its sessions, beside files planted in its folder.
struct RealPcSessions {
  test::TempDir tmp;
  FakeClock clock{2026, 3, 9, 10, 0, 0};
  test::MemBackend* pc = nullptr;
  std::unique_ptr<Engine> e;
  static constexpr const char* K = R"(HKCU\Software\VantrelTest)";

  RealPcSessions() {
    auto mem = std::make_unique<test::MemBackend>(/*is_sim=*/false);
    pc = mem.get();
    e = std::make_unique<Engine>(
        std::vector<Tweak>{{.id = "a", .cat = "c", .name = "A", .desc = "",
                            .actions = {test::set_value(K, "A", 1)}}},
        std::move(mem), clock.fn());
  }
  std::filesystem::path apply() {
    const auto r = e->apply({e->by_id.at("a")});
    clock.now.tm_sec += 1;
    return path_from_utf8(*r.session_file);
  }
  std::filesystem::path plant(const std::string& name, const std::string& text) {
    const auto file = tmp.data() / "undo" / name;
    test::write_file(file, text);
    return file;
  }
};

// On the real PC a session of the simulated PC is no session at all: the
// search for the newest passes over such files, whatever they hold, and
// finds the newest real one behind them, which --undo-last then undoes.
TEST(NewestSession, TheRealPcFindsItsNewestSessionBehindTheSimulatedPcsFiles) {
  const std::vector<std::pair<const char*, std::string>> planted = {
      {"a session of the simulated PC",
       R"({"session": "s", "simulated": true, "items": [{"id": "a", "backups": [{"old": 9, "type": 4}]}]})"},
      {"its items no list", R"({"session": "s", "simulated": true, "items": {"id": "a"}})"},
      {"no items", R"({"session": "s", "simulated": true})"},
      {"an item of no shape", R"({"simulated": true, "items": [1]})"},
      {"an item without backups", R"({"simulated": true, "items": [{"id": "a"}]})"},
  };
  for (bool all_at_once : {false, true}) {
    for (std::size_t i = 0; i < planted.size(); ++i) {
      const auto& [what, text] = planted[i];
      SCOPED_TRACE(std::string(what) + (all_at_once ? ", among all" : ""));
      RealPcSessions f;
      const auto real = f.apply();
      std::vector<std::filesystem::path> files;
      if (all_at_once) {
        for (std::size_t k = 0; k < planted.size(); ++k) {
          files.push_back(f.plant("session_2099123" + std::to_string(k) + "_000000.json",
                                  planted[k].second));
        }
      } else {
        files.push_back(f.plant("session_20991231_235959.json", text));
      }
      std::optional<SessionFile> newest;
      ASSERT_NO_THROW(newest = f.e->newest_session());
      ASSERT_TRUE(newest);
      EXPECT_EQ(newest->file(), real);
      EXPECT_EQ(f.e->undo_session(newest->file(), {}), 1);
      EXPECT_FALSE(f.pc->reg_get(f.K, "A"));
      if (all_at_once) break;
    }
  }
}

// Only "simulated": true marks a session of the simulated PC. A real
// session that says false, or holds the member in another form, is the real
// PC's: listed, found as the newest, undone.
TEST(NewestSession, OnlyTrueMarksASessionOfTheSimulatedPc) {
  for (const char* mark : {"false", "\"true\"", "1", "null", "[true]"}) {
    SCOPED_TRACE(mark);
    RealPcSessions f;
    const auto file = f.apply();
    Json record = Json::parse(test::slurp(file));
    ASSERT_FALSE(record.contains("simulated"));
    record["simulated"] = Json::parse(mark);
    test::write_file(file, record.dump());
    ASSERT_EQ(f.e->sessions().size(), 1u);
    EXPECT_EQ(f.e->read_sessions().size(), 1u);
    const auto newest = f.e->newest_session();
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->file(), file);
    EXPECT_EQ(f.e->undo_tweaks({"a"}), 1);
    EXPECT_FALSE(f.pc->reg_get(f.K, "A"));
  }
}

// What keeps the newest session from being undone is told as it is: one
// that cannot be read says so, and one too large to be written back with
// its marks says that, not that it cannot be read.
TEST(NewestSession, ItsErrorsAreToldApart) {
  RealPcSessions f;
  f.apply();
  const auto file = f.plant("session_20991231_235959.json", "{broken");
  try {
    f.e->newest_session();
    ADD_FAILURE() << "not refused";
  } catch (const UnreadableNewestSession& e) {
    EXPECT_EQ(std::string(e.what()), "The newest undo session " + path_to_utf8(file) +
                                         " cannot be read. Nothing was undone.");
  }
  Json big = Json::parse(R"({"session": "20991231_235959", "pad": "",
                            "items": [{"id": "a", "reverted": false, "backups": [{"old": null, "type": 4}]}]})");
  const std::size_t bare = big.dump().size();
  big["pad"] = std::string(JSON_MAX_BYTES - bare - 10, 'x');
  test::write_file(file, big.dump());
  try {
    f.e->newest_session();
    ADD_FAILURE() << "not refused";
  } catch (const UnreadableNewestSession& e) {
    ADD_FAILURE() << e.what();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Undo session " + path_to_utf8(file) +
                                         " is too large to be written back; nothing was undone.");
  }
  EXPECT_TRUE(f.pc->reg_get(f.K, "A"));
}

TEST(EnginePreview, LinesByStatus) {
  test::TempDir tmp;
  std::vector<std::string> j;
  std::vector<Tweak> list = {
      {.id = "on",
       .cat = "c",
       .name = "Already {product}",
       .desc = "",
       .actions = {scripted("x", j, {.answer = Check::Applied, .one_way = true})},
       .tier = "expert",
       .os = "both",
       .reboot = "reboot"},
      {.id = "off",
       .cat = "c",
       .name = "Not yet",
       .desc = "",
       .actions = {scripted("a", j), scripted("b", j, {.answer = Check::Unknown})},
       .tier = "moderate",
       .os = "both",
       .reboot = "explorer"},
      {.id = "job",
       .cat = "c",
       .name = "Job",
       .desc = "",
       .actions = {scripted("j", j, {.answer = Check::Applied})},
       .oneshot = true},
      {.id = "na",
       .cat = "c",
       .name = "Elsewhere",
       .desc = "",
       .actions = {scripted("n", j, {.answer = Check::NotHere})}},
  };
  Engine e(list, std::make_unique<test::MemBackend>());
  EXPECT_TRUE(e.preview({}).empty());
  std::vector<std::string> want = {
      "[SKIP (already applied)] Already {product}  (expert, reboot: reboot)",
      "[WILL APPLY] Not yet  (moderate, reboot: explorer)",
      "      - Scripted a",
      "      - Scripted b",
      "[WILL APPLY] Job  (safe, reboot: none)",
      "      - Scripted j",
      "      ! One-way: cannot be undone by Vantrel PC",
      "[WILL APPLY] Elsewhere  (safe, reboot: none)",
      "      - Scripted n",
  };
  EXPECT_EQ(e.preview(test::pick(e, {"on", "off", "job", "na"})), want);
}

TEST(EnginePreview, CurrentValueText) {
  struct Case {
    RegData data;
    std::string want;
  };
  const std::vector<Case> cases = {
      {std::uint64_t{0xFFFFFFFF}, "4294967295"},
      {std::string("%SystemRoot%\\x"), "%SystemRoot%\\x"},
      {Bytes{0x90, 0x12, 0x03, 0x80, 0x10, 0x00, 0x00, 0x00},
       R"(b'\x90\x12\x03\x80\x10\x00\x00\x00')"},
      {Bytes{'a', '\\', '\t', '\n', '\r', '\'', '"'}, R"(b'a\\\t\n\r\'"')"},
      {Bytes{'i', 't', '\'', 's'}, R"(b"it's")"},
      {Bytes{}, "b''"},
      {std::vector<std::string>{"one", "two"}, "['one', 'two']"},
      {std::vector<std::string>{}, "[]"},
      {std::monostate{}, "None"},
  };
  for (const auto& c : cases) EXPECT_EQ(preview_value_text(c.data), c.want);
}

// The PC's current value is shown as it is: braces in it are no template, so
// a value such as "x}" must neither fail nor be filled, while the catalog's
// part of the same line still is.
TEST(EnginePreview, FilledLinesShowThePcValueAsItIs) {
  test::TempDir tmp;
  const std::string key = R"(HKCU\Software\Vantrel\Fill)";
  auto sim = std::make_unique<SimBackend>();
  sim->reg_set(key, "A", std::string("x}"), REG_SZ_T);
  sim->reg_set(key, "B", std::string("@{Pkg=1; {product}}"), REG_SZ_T);
  std::vector<Tweak> list = {
      {.id = "t",
       .cat = "c",
       .name = "On {product} {current}",
       .desc = "",
       .actions = {std::make_shared<Reg>(key, "A", "{display_version}", "SZ"),
                   std::make_shared<Reg>(key, "B", "y", "SZ"),
                   std::make_shared<Reg>(key, "C", 1)}},
  };
  Engine e(list, std::move(sim));
  std::vector<std::string> shown;
  for (const auto& line : e.preview(test::pick(e, {"t"}))) {
    shown.push_back(fill_preview_line(line, e.ctx));
  }
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], "[WILL APPLY] On Windows 11 {current}  (safe, reboot: none)");
  EXPECT_NE(shown[1].find("24H2"), std::string::npos) << shown[1];
  EXPECT_TRUE(shown[1].ends_with("   now: x}")) << shown[1];
  EXPECT_TRUE(shown[2].ends_with("   now: @{Pkg=1; {product}}")) << shown[2];
  EXPECT_TRUE(shown[3].ends_with("   now: (not set)")) << shown[3];
}

// A value on the PC is no text of ours: its line breaks and control
// characters must not add lines to the dry run.
TEST(EnginePreview, ThePcValueStaysOnItsLine) {
  test::TempDir tmp;
  const std::string key = R"(HKCU\Software\Vantrel\Odd)";
  auto sim = std::make_unique<SimBackend>();
  sim->reg_set(key, "A", std::string("on\r\n[WILL APPLY] Forged\x1B[2J\xFF"), REG_SZ_T);
  sim->reg_set(key, "B", std::vector<std::string>{"x\xE2\x80\xA8y"}, REG_MULTI_SZ_T);
  std::vector<Tweak> list = {
      {.id = "t",
       .cat = "c",
       .name = "T",
       .desc = "",
       .actions = {std::make_shared<Reg>(key, "A", "y", "SZ"),
                   std::make_shared<Reg>(key, "B", "y", "SZ")}},
  };
  Engine e(list, std::move(sim));
  const auto lines = e.preview(test::pick(e, {"t"}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].ends_with("   now: on  [WILL APPLY] Forged [2J\xEF\xBF\xBD")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("   now: ['x y']")) << lines[2];
}

}  // namespace
}  // namespace vantrel
