// Undo in any order over the simulated PC with the real action kinds: the
// changes of one target stack up in the order they were made, an undo below
// the top leaves the target to the change above it, and every order of undo
// ends with the whole PC as it began.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/test_support.h"
#include "sysaccess/sim_backend.h"
#include "testing/fault_backend.h"
#include "testing/sim_state.h"
#include "testing/temp_dir.h"
#include "tweakactions/power_actions.h"
#include "tweakactions/registry_actions.h"
#include "tweakactions/service_actions.h"

namespace vantrel {
namespace {

using test::FakeClock;
using vantrel::test::pc_state;

constexpr const char* HIGH_PERF = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
constexpr const char* ULTIMATE = "e9a42b02-d5df-448d-aa00-03f14749eb61";
constexpr const char* SUB = "238c9fa8-0aad-41ed-83f4-97be242c8f20";
constexpr const char* SETTING = "29f6c1db-86da-48c5-9fdb-f2b67b1f44da";
constexpr const char* TASK = R"(\Microsoft\Windows\Application Experience\ProgramDataUpdater)";
const std::string TOP = R"(HKCU\Software\VantrelTest)";
const std::string DEEP = TOP + R"(\New\Deep)";

std::shared_ptr<const Action> act(std::shared_ptr<const Action> a) { return a; }

// Three tweaks over every kind of target, each changing what the one before
// changed: one value three times, a key the first creates and the others
// write into (the third creating a key inside it), a service's start type,
// a task's state, a power setting's sides, and the active plan (the third
// making a plan of its own).
std::vector<Tweak> layered() {
  return {
      {.id = "one",
       .cat = "c",
       .name = "One",
       .desc = "",
       .actions = {act(std::make_shared<Reg>(DEEP, "V", 1)),
                   act(std::make_shared<Service>("DiagTrack", 4)),
                   act(std::make_shared<Task>(TASK, false)),
                   act(std::make_shared<PowerSetting>(SUB, SETTING, 10, 20)),
                   act(std::make_shared<PowerPlan>(HIGH_PERF, "High performance"))}},
      {.id = "two",
       .cat = "c",
       .name = "Two",
       .desc = "",
       .actions = {act(std::make_shared<Reg>(DEEP, "V", 2)),
                   act(std::make_shared<Reg>(TOP + R"(\New)", "W", 5)),
                   act(std::make_shared<Service>("DiagTrack", 3)),
                   act(std::make_shared<Task>(TASK, true)),
                   act(std::make_shared<PowerSetting>(SUB, SETTING, 30))}},
      {.id = "three",
       .cat = "c",
       .name = "Three",
       .desc = "",
       .actions = {act(std::make_shared<RegKey>(DEEP + R"(\Deeper)")),
                   act(std::make_shared<Reg>(DEEP, "V", 3)),
                   act(std::make_shared<Service>("DiagTrack", 2)),
                   act(std::make_shared<Task>(TASK, false)),
                   act(std::make_shared<PowerSetting>(SUB, SETTING, 50, 60)),
                   act(std::make_shared<PowerPlan>(ULTIMATE, "Vantrel Ultimate", true))}},
  };
}

struct Layered {
  vantrel::test::TempDir tmp;
  FakeClock clock{2026, 3, 9, 10, 0, 0};
  SimBackend* sim = nullptr;
  std::unique_ptr<Engine> e;
  std::vector<std::string> lines;
  Sink sink = [this](const std::string& l) { lines.push_back(l.substr(10)); };
  std::string start;

  // `real_pc`: the engine takes the simulated PC for a real one.
  explicit Layered(bool real_pc = false) {
    SimSeed seed;
    seed.services = {{"DiagTrack", 2}};
    seed.tasks = {TASK};
    auto inner = std::make_unique<SimBackend>(seed);
    sim = inner.get();
    auto owned = std::make_unique<vantrel::test::FaultBackend>(std::move(inner));
    if (real_pc) owned->sim_answer = false;
    sim->reg_set(R"(HKCU\Software\Other)", "Keep", std::uint64_t{1}, REG_DWORD_T);
    sim->schemes[HIGH_PERF] = "High performance";
    // Values the simulated PC would read anyway, so that an undo writing
    // the reading back changes nothing that the comparison sees.
    for (const char* plan : {SimBackend::BALANCED, HIGH_PERF})
      sim->power[{plan, SUB, SETTING}] = {1, 1};
    e = std::make_unique<Engine>(layered(), std::move(owned), clock.fn());
    start = pc_state(*sim);
  }
  std::filesystem::path run(const std::vector<std::string>& ids) {
    auto r = e->apply(test::pick(*e, ids), {}, false);
    EXPECT_TRUE(r.failed.empty()) << r.failed.front().second;
    clock.now.tm_sec += 1;
    return path_from_utf8(*r.session_file);
  }
  std::optional<RegValue> v() const { return sim->reg_get(DEEP, "V"); }
};

// Every order of undo over three sessions, whole sessions and ids alike,
// ends with the PC exactly as it began; before, undoing an older session
// first wrote its state over a later change that was still active.
TEST(UndoOrder, EveryOrderOverThreeSessionsEndsWhereThePcBegan) {
  const std::vector<std::vector<int>> orders = {
      {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0},
  };
  const std::vector<std::string> ids = {"one", "two", "three"};
  for (bool by_id : {false, true}) {
    for (const auto& order : orders) {
      SCOPED_TRACE(::testing::Message() << (by_id ? "by id" : "by session") << ", order "
                                        << order[0] << order[1] << order[2]);
      Layered l;
      std::vector<std::filesystem::path> files;
      for (const auto& id : ids) files.push_back(l.run({id}));
      for (std::size_t i = 0; i < order.size(); ++i) {
        const int s = order[i];
        const int n =
            by_id ? l.e->undo_tweaks({ids[s]}, l.sink) : l.e->undo_session(files[s], {}, l.sink);
        EXPECT_EQ(n, 1);
        // The value stays as the newest session still active set it.
        int top = -1;
        for (int k = 0; k < 3; ++k) {
          if (std::find(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(i) + 1, k) ==
              order.begin() + static_cast<std::ptrdiff_t>(i) + 1) {
            top = k;
          }
        }
        if (top >= 0) {
          ASSERT_TRUE(l.v());
          EXPECT_EQ(std::get<std::uint64_t>(l.v()->data), static_cast<std::uint64_t>(top + 1));
        }
      }
      EXPECT_EQ(pc_state(*l.sim), l.start);
      for (const auto& f : files) {
        const Json s = Json::parse(test::slurp(f));
        for (const auto& item : s["items"]) EXPECT_TRUE(item["reverted"].get<bool>());
      }
    }
  }
}

// The undo line names what it left alone and who holds it; the holder's
// file now holds the state from before both, and undoing it puts that back.
TEST(UndoOrder, AnUndoBelowTheTopSaysWhatStaysAndHandsItsStateOn) {
  Layered l;
  const auto first = l.run({"one"});
  const auto second = l.run({"two"});
  EXPECT_EQ(l.e->undo_session(first, {}, l.sink), 1);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0],
            "UNDO  One (" + DEEP + R"(\V, the start type of the service DiagTrack and the )" +
                "scheduled task " + TASK +
                " stay as \"Two\" of session 20260309_100001 set them; they go back when that is "
                "undone)");
  // Left alone: what Two changed too. One's power setting (in the plan
  // before its switch) and the switch itself, which nothing later changed,
  // went back.
  EXPECT_EQ(std::get<std::uint64_t>(l.v()->data), 2u);
  EXPECT_EQ(
      std::get<std::uint64_t>(
          l.sim->reg_get(R"(HKLM\SYSTEM\CurrentControlSet\Services\DiagTrack)", "Start")->data),
      3u);
  EXPECT_TRUE(l.sim->tasks.at(TASK));
  EXPECT_EQ(l.sim->active_scheme, SimBackend::BALANCED);
  const Json two = Json::parse(test::slurp(second))["items"][0]["backups"];
  EXPECT_EQ(two[0]["exists"], false);
  EXPECT_EQ(two[0]["created_top"], TOP);
  EXPECT_FALSE(two[0].contains("value"));
  EXPECT_EQ(two[2]["start"], 2);
  EXPECT_EQ(two[3]["enabled"], true);
  EXPECT_EQ(l.e->undo_session(second, {}, l.sink), 1);
  EXPECT_EQ(l.lines.back(), "UNDO  Two");
  EXPECT_EQ(pc_state(*l.sim), l.start);
}

// Within one session an id undone before a later item of the same session
// that changed the same things hands them on inside the file.
TEST(UndoOrder, WithinOneSessionByIdOlderFirst) {
  Layered l;
  const auto file = l.run({"one", "two", "three"});
  for (const char* id : {"one", "three", "two"})
    EXPECT_EQ(l.e->undo_session(file, {id}, l.sink), 1);
  EXPECT_EQ(pc_state(*l.sim), l.start);
  EXPECT_EQ(l.lines[0].rfind("UNDO  One (", 0), 0u) << l.lines[0];
}

// A key the undone item created stays while a later item writes into it,
// and goes with the last of them; a value that no item wrote keeps it.
TEST(UndoOrder, ACreatedKeyGoesWithTheLastItemInItUnlessAForeignValueIsThere) {
  for (bool foreign_value : {false, true}) {
    SCOPED_TRACE(foreign_value ? "a value of the user's in the key" : "only items' values");
    Layered l;
    const auto first = l.run({"one"});
    const auto second = l.run({"two"});
    if (foreign_value) l.sim->reg_set(TOP + R"(\New)", "Mine", std::string("x"), REG_SZ_T);
    l.e->undo_session(first);
    EXPECT_TRUE(l.sim->key_exists(DEEP));
    l.e->undo_session(second);
    EXPECT_EQ(l.sim->key_exists(TOP + R"(\New)"), foreign_value);
    EXPECT_FALSE(l.sim->key_exists(DEEP) && !foreign_value);
    EXPECT_FALSE(l.v());
    EXPECT_FALSE(l.sim->reg_get(TOP + R"(\New)", "W"));
  }
}

// Sessions that undo would not take hold nothing back: the older undo puts
// its own state back as it always did, and their files stay as they were.
// A genuine later session of the same kind of PC, beside them, does hold.
TEST(UndoOrder, OnlySessionsUndoTakesHoldBack) {
  struct Case {
    const char* name;
    bool real_pc;
    // The later file's new text; none leaves it as apply wrote it.
    std::function<std::optional<std::string>(Json)> spoil;
    bool holds;
  } cases[] = {
      {"genuine, simulated PC", false, [](Json) { return std::nullopt; }, true},
      {"genuine, real PC", true, [](Json) { return std::nullopt; }, true},
      {"no JSON", false, [](Json) { return std::string("{ not json"); }, false},
      {"an item that is no record", false,
       [](Json s) {
         s["items"].push_back(7);
         return s.dump(1);
       },
       false},
      {"no list of items", false,
       [](Json s) {
         s["items"] = Json::object();
         return s.dump(1);
       },
       false},
      {"written on the simulated PC, met on the real one", true,
       [](Json s) {
         s["simulated"] = true;
         return s.dump(1);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layered l(c.real_pc);
    const auto first = l.run({"one"});
    const auto second = l.run({"two"});
    if (auto text = c.spoil(Json::parse(test::slurp(second)))) {
      std::ofstream(second, std::ios::binary) << *text;
    }
    const std::string later = test::slurp(second);
    EXPECT_EQ(l.e->undo_session(first, {}, l.sink), 1);
    if (c.holds) {
      EXPECT_EQ(std::get<std::uint64_t>(l.v()->data), 2u);
      EXPECT_NE(test::slurp(second), later);
    } else {
      EXPECT_EQ(l.lines.back(), "UNDO  One");
      EXPECT_FALSE(l.v());  // as it was before One
      EXPECT_EQ(test::slurp(second), later);
    }
  }
#ifndef _WIN32
  // Off Windows a link in a later session's place is never read through, so
  // it takes no part either, rather than stopping the undo.
  {
    SCOPED_TRACE("a link in its place");
    Layered l;
    const auto first = l.run({"one"});
    const auto second = l.run({"two"});
    const auto elsewhere = l.tmp.path() / "elsewhere.json";
    std::filesystem::rename(second, elsewhere);
    std::filesystem::create_symlink(elsewhere, second);
    const std::string later = test::slurp(elsewhere);
    EXPECT_EQ(l.e->undo_session(first, {}, l.sink), 1);
    EXPECT_EQ(l.lines.back(), "UNDO  One");
    EXPECT_FALSE(l.v());
    EXPECT_EQ(test::slurp(elsewhere), later);
  }
#endif
}

// A later file that cannot be written back stops the undo before anything
// changes: no file, and nothing on the PC.
TEST(UndoOrder, AFileThatCannotBeWrittenLeavesEveryFileAndThePcAsTheyWere) {
  Layered l;
  const auto first = l.run({"one"});
  const auto second = l.run({"two"});
  const auto third = l.run({"three"});
  const std::string pc = pc_state(*l.sim);
  const std::string texts[] = {test::slurp(first), test::slurp(second), test::slurp(third)};
  // Its temporary's name taken by a folder that holds a file.
  std::filesystem::path blocked = second;
  blocked += ".tmp";
  std::filesystem::create_directories(blocked / "x");
  { std::ofstream(blocked / "x" / "y") << "y"; }
  EXPECT_ANY_THROW(l.e->undo_session(first, {}, l.sink));
  EXPECT_EQ(pc_state(*l.sim), pc);
  EXPECT_EQ(test::slurp(first), texts[0]);
  EXPECT_EQ(test::slurp(second), texts[1]);
  EXPECT_EQ(test::slurp(third), texts[2]);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(first).concat(".tmp")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(third).concat(".tmp")));
  // Once it can be written, the same undo goes through.
  std::filesystem::remove_all(blocked);
  EXPECT_EQ(l.e->undo_session(first, {}, l.sink), 1);
  EXPECT_EQ(std::get<std::uint64_t>(l.v()->data), 3u);
}

}  // namespace
}  // namespace vantrel
