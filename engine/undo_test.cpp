#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/engine.h"
#include "engine/test_support.h"
#include "sysaccess/json_reader.h"
#include "testing/fault_backend.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

using test::FakeClock;
using test::Script;
using test::scripted;
using test::set_value;

#ifdef _WIN32
const std::string NL = "\r\n";
#else
const std::string NL = "\n";
#endif

constexpr const char* K = R"(HKCU\Software\VantrelTest)";

Json read_json(const std::filesystem::path& p) { return Json::parse(test::slurp(p)); }

struct UndoFixture {
  vantrel::test::TempDir tmp;
  FakeClock clock{2026, 3, 9, 10, 0, 0};
  test::MemBackend* mem = nullptr;
  vantrel::test::FaultBackend* fb = nullptr;
  std::vector<std::string> lines;
  Sink sink = [this](const std::string& l) { lines.push_back(l.substr(10)); };
  std::vector<std::string> journal;
  std::unique_ptr<Engine> e;

  explicit UndoFixture(std::vector<Tweak> list) {
    auto inner = std::make_unique<test::MemBackend>();
    mem = inner.get();
    auto b = std::make_unique<vantrel::test::FaultBackend>(std::move(inner));
    fb = b.get();
    e = std::make_unique<Engine>(std::move(list), std::move(b), clock.fn());
  }
  std::filesystem::path run(const std::vector<std::string>& ids) {
    auto r = e->apply(test::pick(*e, ids));
    clock.now.tm_sec += 1;
    return path_from_utf8(*r.session_file);
  }
};

std::vector<Tweak> three_values() {
  return {
      {.id = "a", .cat = "c", .name = "A", .desc = "", .actions = {set_value(K, "A", 1)}},
      {.id = "b",
       .cat = "c",
       .name = "B",
       .desc = "",
       .actions = {set_value(K, "B1", 1), set_value(K, "B2", 2)}},
      {.id = "c", .cat = "c", .name = "C", .desc = "", .actions = {set_value(K, "C", 3)}},
  };
}

TEST(UndoSession, NewestFirstThenNothingLeft) {
  UndoFixture f(three_values());
  f.mem->reg_set(K, "B2", std::string("was"), REG_SZ_T);
  auto before = f.mem->values;
  auto file = f.run({"a", "b", "c"});
  ASSERT_NE(f.mem->values, before);
  EXPECT_EQ(f.e->undo_session(file, {}, f.sink), 3);
  EXPECT_EQ(f.mem->values, before);
  EXPECT_EQ(f.lines, (std::vector<std::string>{"UNDO  C", "UNDO  B", "UNDO  A"}));
  const Json after = read_json(file);
  ASSERT_EQ(after.at("items").size(), 3u);
  for (const auto& item : after.at("items")) EXPECT_EQ(item["reverted"], true);
  // Nothing active: no lines, count 0, the file rewritten in the same form.
  f.lines.clear();
  std::string text = test::slurp(file);
  std::filesystem::remove(file);
  test::write_file(file, Json::parse(text).dump());
  EXPECT_EQ(f.e->undo_session(file, {}, f.sink), 0);
  EXPECT_TRUE(f.lines.empty());
  EXPECT_EQ(test::slurp(file), text);
}

TEST(UndoSession, IdFilterUnknownAndOneWayItems) {
  std::vector<std::string> j;
  std::vector<Tweak> list = three_values();
  list.push_back({.id = "job",
                  .cat = "m",
                  .name = "Job",
                  .desc = "",
                  .actions = {scripted("j", j)},
                  .oneshot = true});
  UndoFixture f(list);
  auto file = f.run({"a", "b", "job", "c"});
  // The catalog of a later version lacks "c".
  list.erase(list.begin() + 2);
  Engine later(list, std::make_unique<test::MemBackend>(), f.clock.fn());
  EXPECT_EQ(later.undo_session(file, {"b"}, f.sink), 1);
  EXPECT_EQ(f.lines, (std::vector<std::string>{"UNDO  B"}));
  f.lines.clear();
  EXPECT_EQ(later.undo_session(file, {}, f.sink), 1);
  EXPECT_EQ(f.lines, (std::vector<std::string>{"skip  unknown tweak c",
                                               "skip  Job (one-way, cannot undo)", "UNDO  A"}));
  f.lines.clear();
  EXPECT_EQ(later.undo_session(file, {}, f.sink), 0);
  EXPECT_EQ(f.lines, (std::vector<std::string>{"skip  unknown tweak c"}));
  Json items = read_json(file)["items"];
  EXPECT_EQ(items[3]["reverted"], false);
  EXPECT_EQ(items[2]["reverted"], true);
}

TEST(UndoSession, RevertErrorsAreWarningsAndPairingStopsAtTheShorterList) {
  std::vector<std::string> j;
  Script x, y;
  x.revert_error = "X";
  y.revert_error = "Y";
  UndoFixture f({{.id = "t",
                  .cat = "c",
                  .name = "T",
                  .desc = "",
                  .actions = {scripted("a0", j, y), scripted("a1", j, x), scripted("a2", j)}}});
  auto file = f.run({"t"});
  Json s = read_json(file);
  s["items"][0]["backups"].erase(2);  // an older record of two actions
  test::write_file(file, s.dump());
  j.clear();
  EXPECT_EQ(f.e->undo_session(file, {}, f.sink), 1);
  EXPECT_EQ(j, (std::vector<std::string>{"a1.revert(a1)", "a0.revert(a0)"}));
  EXPECT_EQ(f.lines, (std::vector<std::string>{"UNDO  T (warnings: X; Y)"}));
  EXPECT_EQ(read_json(file)["items"][0]["reverted"], true);

  // A record of four backups for three actions: the fourth is ignored.
  Json again = read_json(file);
  again["items"][0]["reverted"] = false;
  for (std::string l : {"b2", "b3"}) again["items"][0]["backups"].push_back(Json{{"label", l}});
  test::write_file(file, again.dump());
  j.clear();
  f.e->undo_session(file);
  EXPECT_EQ(j, (std::vector<std::string>{"a2.revert(b2)", "a1.revert(a1)", "a0.revert(a0)"}));
}

TEST(UndoSession, MalformedItemStopsBeforeAnyRevert) {
  const std::vector<std::pair<std::string, std::function<void(Json&)>>> breakages = {
      {"no id", [](Json& items) { items[0].erase("id"); }},
      {"id not a text", [](Json& items) { items[0]["id"] = 5; }},
      {"no backups", [](Json& items) { items[0].erase("backups"); }},
      {"backups not a list", [](Json& items) { items[0]["backups"] = "none"; }},
      {"backup not a record", [](Json& items) { items[0]["backups"][0] = 1; }},
      {"item not a record", [](Json& items) { items[0] = "a"; }},
  };
  for (const auto& [why, breakage] : breakages) {
    UndoFixture f(three_values());
    auto before = f.mem->values;
    auto file = f.run({"a", "b", "c"});
    auto applied = f.mem->values;
    Json s = read_json(file);
    breakage(s["items"]);
    test::write_file(file, s.dump());
    std::string text = test::slurp(file);
    EXPECT_THROW(f.e->undo_session(file, {}, f.sink), std::runtime_error) << why;
    EXPECT_EQ(f.mem->values, applied) << why;  // nothing reverted
    EXPECT_EQ(test::slurp(file), text) << why;
    EXPECT_TRUE(f.lines.empty()) << why;
  }
  for (std::string bad : {"{not json", "[]", R"({"session": "x"})", R"({"items": 3})"}) {
    UndoFixture f({});
    auto file = f.tmp.data() / "undo" / "session_bad.json";
    test::write_file(file, bad);
    EXPECT_THROW(f.e->undo_session(file), std::runtime_error) << bad;
    EXPECT_EQ(test::slurp(file), bad);
  }
  UndoFixture f({});
  EXPECT_THROW(f.e->undo_session(f.tmp.data() / "undo" / "missing.json"), std::runtime_error);
}

TEST(UndoSession, DeeplyNestedFileIsRefusedBeforeAnythingChanges) {
  UndoFixture f(three_values());
  auto file = f.run({"a"});
  auto applied = f.mem->values;
  // A good item, then a deep member after "items": read whole, this would
  // have crashed between the revert and the rewrite of the record.
  std::string text = test::slurp(file);
  ASSERT_EQ(text.back(), '}');
  text.pop_back();
  text += R"(, "deep": )" + std::string(30000, '[') + std::string(30000, ']') + "}";
  test::write_file(file, text);
  try {
    f.e->undo_session(file, {}, f.sink);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Undo session " + path_to_utf8(file) +
                                                  " is not valid JSON: "))
        << e.what();
  }
  EXPECT_EQ(f.mem->values, applied);
  EXPECT_EQ(test::slurp(file), text);
  // Listing leaves it out, so undo by id finds no record.
  EXPECT_TRUE(f.e->sessions().empty());
  EXPECT_EQ(f.e->undo_tweaks({"a"}, f.sink), 0);
  EXPECT_EQ(f.mem->values, applied);
}

TEST(UndoSession, UnexpectedErrorKeepsTheMarksMadeSoFar) {
  UndoFixture f(three_values());
  auto file = f.run({"a", "b", "c"});
  Sink sink = [](const std::string& l) {
    if (l.ends_with("UNDO  B")) throw std::runtime_error("window closed");
  };
  const int invalidated = f.fb->count("invalidate");
  EXPECT_THROW(f.e->undo_session(file, {}, sink), std::runtime_error);
  EXPECT_EQ(f.fb->count("invalidate"), invalidated + 1);  // reverts were made
  Json items = read_json(file)["items"];
  EXPECT_EQ(items[2]["reverted"], true);
  EXPECT_EQ(items[1]["reverted"], true);  // reverted before its line failed
  EXPECT_EQ(items[0]["reverted"], false);
  EXPECT_FALSE(f.mem->reg_get(K, "C"));
  EXPECT_TRUE(f.mem->reg_get(K, "A"));
}

// Undo of `file` stops before anything changes: the file, written back with
// its marks, would be larger than the reader takes.
void expect_refused_as_too_large(UndoFixture& f, const std::filesystem::path& file) {
  try {
    f.e->undo_session(file, {}, f.sink);
    ADD_FAILURE() << "not refused";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Undo session " + path_to_utf8(file) +
                                         " is too large to be written back; nothing was undone.");
  }
}

// A damaged or edited file that lists a tweak over and over: the tweak is
// undone once, with its oldest record (the state from before the session),
// and all its items count as undone; an unknown id is reported once.
TEST(UndoSession, EachTweakOnceHoweverOftenTheFileListsIt) {
  std::vector<std::string> j;
  UndoFixture f({{.id = "t", .cat = "c", .name = "T", .desc = "", .actions = {scripted("a", j)}},
                 {.id = "u", .cat = "c", .name = "U", .desc = "", .actions = {scripted("b", j)}}});
  auto file = f.run({"t", "u"});
  Json s = read_json(file);
  Json gone = s["items"][1];
  gone["id"] = "gone";
  Json later = s["items"][0];
  later["backups"][0]["label"] = "later";
  for (int i = 0; i < 3; ++i) s["items"].push_back(gone);
  for (int i = 0; i < 30000; ++i) s["items"].push_back(later);
  const std::string text = s.dump();

  test::write_file(file, text);
  j.clear();
  EXPECT_EQ(f.e->undo_session(file, {}, f.sink), 2);
  EXPECT_EQ(j, (std::vector<std::string>{"b.revert(b)", "a.revert(a)"}));
  EXPECT_EQ(f.lines, (std::vector<std::string>{"skip  unknown tweak gone", "UNDO  U", "UNDO  T"}));
  std::map<std::string, int> active;
  const Json after = read_json(file);
  for (const Json& item : after["items"]) {
    active[item["id"].get<std::string>()] += item["reverted"] == true ? 0 : 1;
  }
  EXPECT_EQ(active, (std::map<std::string, int>{{"gone", 3}, {"t", 0}, {"u", 0}}));

  // The same through undo by id.
  test::write_file(file, text);
  j.clear();
  f.lines.clear();
  EXPECT_EQ(f.e->undo_tweaks({"t"}, f.sink), 1);
  EXPECT_EQ(j, (std::vector<std::string>{"a.revert(a)"}));
  EXPECT_EQ(f.lines, (std::vector<std::string>{"UNDO  T"}));
  EXPECT_EQ(f.e->undo_tweaks({"t"}, f.sink), 0);

  // So many that the file, written back with its indentation, would be
  // larger than the reader takes: refused before anything changes.
  s["items"].erase(s["items"].begin() + 2, s["items"].end());
  for (int i = 0; i < 200000; ++i) s["items"].push_back(later);
  const std::string huge = s.dump();
  ASSERT_LT(huge.size(), JSON_MAX_BYTES);
  test::write_file(file, huge);
  j.clear();
  f.lines.clear();
  expect_refused_as_too_large(f, file);
  EXPECT_TRUE(j.empty());
  EXPECT_TRUE(f.lines.empty());
  EXPECT_EQ(test::slurp(file), huge);
}

// The file that undo writes back must stay readable where it is written: on
// Windows every line ends in CR LF, so a file whose text fits the reader's
// bound only without the CRs would be written and then drop out of every
// listing with its item undone. The size is counted as Windows writes it,
// here and there alike: at the bound exactly the file is undone and still
// listed, one byte more is refused.
TEST(UndoSession, TheFileWrittenBackIsCountedWithACrBeforeEveryLineEnd) {
  UndoFixture f(three_values());
  const auto file = f.run({"a"});
  Json s = read_json(file);
  // The size of the file as written on Windows, from what was written here.
  auto windows_size = [&file] {
    const std::string text = test::slurp(file);
    return text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) +
           static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  };
  s["pad"] = "";
  test::write_file(file, s.dump());
  ASSERT_EQ(f.e->undo_session(file, {}, f.sink), 1);
  const std::size_t unpadded = windows_size();
  ASSERT_LT(unpadded, JSON_MAX_BYTES);

  s["pad"] = std::string(JSON_MAX_BYTES - unpadded, 'x');
  test::write_file(file, s.dump());
  EXPECT_EQ(f.e->undo_session(file, {}, f.sink), 1);
  EXPECT_EQ(windows_size(), JSON_MAX_BYTES);
  if (NL == "\r\n") {
    EXPECT_EQ(std::filesystem::file_size(file), JSON_MAX_BYTES);
  }
  const std::vector<SessionFile> listed = f.e->read_sessions();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].items().size(), 1u);
  EXPECT_EQ(listed[0].active_count(), 0u);

  s["pad"] = std::string(JSON_MAX_BYTES - unpadded + 1, 'x');
  const std::string over = s.dump();
  test::write_file(file, over);
  f.lines.clear();
  expect_refused_as_too_large(f, file);
  EXPECT_TRUE(f.lines.empty());
  EXPECT_TRUE(test::slurp(file) == over);  // unchanged (too long to print)
  EXPECT_EQ(f.e->read_sessions().at(0).active_count(), 1u);
}

// A session that the simulated PC wrote, met by a run on the real one (a
// copy in the real PC's folder): its backups describe nothing of the real
// PC, so the real run neither lists, undoes nor marks it. The simulated PC
// takes every session, those of older versions without the mark too.
TEST(UndoSession, TheRealPcTakesNoSessionOfTheSimulatedOne) {
  UndoFixture f(three_values());
  const auto file = f.run({"a"});
  const std::string text = test::slurp(file);
  ASSERT_EQ(read_json(file)["simulated"], true);

  auto inner = std::make_unique<test::MemBackend>(/*is_sim=*/false);
  test::MemBackend& pc = *inner;
  pc.reg_set(K, "A", std::uint64_t{7}, REG_DWORD_T);
  const auto values = pc.values;
  Engine real(three_values(), std::move(inner), f.clock.fn());
  EXPECT_TRUE(real.sessions().empty());
  EXPECT_TRUE(real.read_sessions().empty());
  EXPECT_FALSE(real.newest_session());
  EXPECT_EQ(real.undo_tweaks({"a"}, f.sink), 0);
  EXPECT_EQ(real.undo_session(file, {}, f.sink), 0);
  EXPECT_EQ(f.lines, (std::vector<std::string>{
                         "skip  A (no undo record - it was not applied by Vantrel PC)",
                         "Not undone: the undo session " + path_to_utf8(file) +
                             " was written on the simulated PC; it holds nothing of this PC."}));
  EXPECT_EQ(pc.values, values);
  EXPECT_EQ(test::slurp(file), text);

  Json unmarked = Json::parse(text);
  unmarked.erase("simulated");
  test::write_file(file, unmarked.dump());
  ASSERT_TRUE(f.e->newest_session());
  EXPECT_EQ(f.e->undo_session(file, {}, f.sink), 1);
  EXPECT_FALSE(f.mem->reg_get(K, "A"));
}

TEST(UndoTweaks, OneStepBackPerIdNewestSessionFirst) {
  UndoFixture f(three_values());
  f.mem->reg_set(K, "A", std::uint64_t{0}, REG_DWORD_T);
  auto older = f.run({"a", "b"});
  f.mem->reg_set(K, "A", std::uint64_t{5}, REG_DWORD_T);  // changed by hand meanwhile
  auto newer = f.run({"a"});
  ASSERT_NE(older, newer);
  EXPECT_EQ(f.e->undo_tweaks({"a", "a"}, f.sink), 1);
  EXPECT_EQ(f.mem->reg_get(K, "A")->data, RegData(std::uint64_t{5}));
  EXPECT_EQ(read_json(newer)["items"][0]["reverted"], true);
  EXPECT_EQ(read_json(older)["items"][0]["reverted"], false);
  EXPECT_EQ(f.e->undo_tweaks({"a"}, f.sink), 1);
  EXPECT_EQ(f.mem->reg_get(K, "A")->data, RegData(std::uint64_t{0}));
  EXPECT_EQ(read_json(older)["items"][1]["reverted"], false);  // b untouched
  EXPECT_EQ(f.e->undo_tweaks({"a", "nope"}, f.sink), 0);
  std::vector<std::string> tail(f.lines.begin() + 2, f.lines.end());
  std::sort(tail.begin(), tail.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "skip  A (no undo record - it was not applied by Vantrel PC)",
                      "skip  nope (no undo record - it was not applied by Vantrel PC)"}));
  f.lines.clear();
  EXPECT_EQ(f.e->undo_tweaks({}, f.sink), 0);
  EXPECT_TRUE(f.lines.empty());
}

TEST(UndoTweaks, ListedSessionWithoutItemsEndsTheCall) {
  UndoFixture f(three_values());
  f.run({"a"});
  auto applied = f.mem->values;
  auto bad = f.tmp.data() / "undo" / "session_20991231_235959.json";  // the newest
  test::write_file(bad, R"({"session": "20991231_235959"})");
  try {
    f.e->undo_tweaks({"a"}, f.sink);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Undo session " + path_to_utf8(bad) + " has no list of items");
  }
  EXPECT_EQ(f.mem->values, applied);  // the older session was not reached
  EXPECT_TRUE(f.lines.empty());
}

TEST(Profiles, ExactTextAndRoundTrip) {
  vantrel::test::TempDir tmp;
  auto file = tmp.path() / "VantrelPC_profile_v1.json";
  Engine::save_profile(file, {"b", "a", "B", "caf\xC3\xA9", "a"});
  EXPECT_EQ(test::slurp(file), "{" + NL + R"( "app": "Brindlecor Vantrel PC",)" + NL +
                                   R"( "version": "1.1.4",)" + NL + R"( "tweaks": [)" + NL +
                                   R"(  "B",)" + NL + R"(  "a",)" + NL + R"(  "a",)" + NL +
                                   R"(  "b",)" + NL + R"(  "caf\u00e9")" + NL + " ]" + NL + "}");
  EXPECT_EQ(Engine::load_profile(file),
            (std::vector<std::string>{"B", "a", "a", "b", "caf\xC3\xA9"}));
  Engine::save_profile(file, {});
  EXPECT_EQ(test::slurp(file), "{" + NL + R"( "app": "Brindlecor Vantrel PC",)" + NL +
                                   R"( "version": "1.1.4",)" + NL + R"( "tweaks": [])" + NL + "}");
  EXPECT_TRUE(Engine::load_profile(file).empty());
}

// A file that cannot be read says so; any other file that is no profile
// (no JSON, nesting too deep, no object, no list of id texts) is refused with
// one sentence naming it, never with the JSON library's own text.
TEST(Profiles, ErrorsOfLoading) {
  vantrel::test::TempDir tmp;
  auto file = tmp.path() / "p.json";
  std::string deep_object;
  for (int i = 0; i < 20000; ++i) deep_object += R"({"a":)";
  deep_object += "1" + std::string(20000, '}');
  const std::vector<std::string> cases = {
      "",
      "{oops",
      "\xFF",
      "[]",
      "7",
      R"("tweaks")",
      R"({"app": "x"})",
      // Refused while reading, long before the stack could overflow.
      R"({"tweaks": )" + std::string(30000, '[') + std::string(30000, ']') + "}",
      R"({"tweaks": ["a"], "x": )" + deep_object + "}",
      R"({"tweaks": "a"})",
      R"({"tweaks": ["a", 1]})",
      R"({"tweaks": {"a": 1}})",
      R"({"tweaks": [null]})",
  };
  const std::string sentence =
      "The file " + path_to_utf8(file) + " is not a readable Vantrel PC profile.";
  for (const auto& text : cases) {
    test::write_file(file, text);
    try {
      Engine::load_profile(file);
      ADD_FAILURE() << text.substr(0, 80);
    } catch (const Json::exception& e) {
      ADD_FAILURE() << text.substr(0, 80) << ": " << e.what();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), sentence) << text.substr(0, 80);
    }
  }
  auto missing = tmp.path() / "missing.json";
  try {
    Engine::load_profile(missing);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read " + path_to_utf8(missing));
  }
}

}  // namespace
}  // namespace vantrel
