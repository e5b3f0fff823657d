/*
 * Checks the rule-based advice in two ways: against a small made-up engine whose tweaks carry the
 * ids the rules name, and against the catalog itself. The fixture scans a simulated PC once per
 * test; the tests then change, remove or null single facts in a copy and compare the picked ids
 * and reasons. Order is compared where the whole list matters, and a map from id to reason serves
 * where one pick does. Further tests cover a scan whose script gives no output, the filter on
 * candidates and the upper limit on picks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "advisor/advisor.h"
#include "advisor/scan.h"
#include "advisor/test_tweaks.h"
#include "catalog/catalog.h"
#include "sysaccess/sim_backend.h"
#include "tweakactions/service_actions.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

using test::tweak;

// The ids that rules_advice passes to pick by name. An id added to a rule belongs here too:
// without a tweak in the fixture it is no candidate, and its pick would vanish without a message.
const std::vector<std::string> kRuleIds = {
    "svc_spooler", "svc_bthserv", "perm_webcam", "ink_workspace_off", "touch_kb_autocorrect",
    "mem_compress_off", "paging_exec", "svchost_split", "last_access", "trim_on",
    "pw_usb_suspend", "pw_pcie_aspm", "pw_core_park", "throttle_off", "fast_startup_off",
    "pw_wake_timers", "search_battery", "game_mode", "game_dvr_off", "mouse_accel_off",
    "sticky_keys", "games_mmcss", "hags_on", "timer_global", "pw_sleep_never",
    "wu_no_auto_reboot", "pua_on", "no_onedrive_nav", "startup_delay", "reserved_storage",
    "compact_os"};

// Builds an engine with one tweak for each id in kRuleIds, framed by recommended ones, and a set
// of simulated facts. Tests leave sim_facts alone and work on copies.
class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Tweak> tweaks;
    // rec_first and rec_last stand at the two ends of the engine, so the generic picks show that
    // they follow the engine's order.
    tweaks.push_back(tweak("rec_first", "safe", "privacy", true));
    for (const auto& id : kRuleIds) {
      // svc_spooler is moderate to show that a named rule may pick a tweak that is not "safe".
      // pua_on and trim_on are recommended, so both a rule and the generic loop can reach them.
      tweaks.push_back(tweak(id, id == "svc_spooler" ? "moderate" : "safe", "perf",
                             id == "pua_on" || id == "trim_on"));
    }
    // Recommended but not safe: the generic loop must pass over it, and no rule names it, so it
    // appears in no expected list.
    tweaks.push_back(tweak("rec_moderate", "moderate", "perf", true));
    tweaks.push_back(tweak("rec_last", "safe", "privacy", true));
    // Has to run before the move below, which hands the tweaks over to the engine.
    for (const auto& t : tweaks) status[t.id] = "Not applied";
    engine = test::engine_of(std::move(tweaks));
    SimBackend b;
    sim_facts = _scan(simulated_facts(), b, false, {});
  }
  std::vector<std::pair<std::string, std::string>> run(const Json& facts) const {
    // The checks on source and rejected sit here so that each test that goes through run or
    // reasons repeats them.
    Advice a = rules_advice(facts, *engine, status);
    EXPECT_EQ(a.source, "rules");
    EXPECT_TRUE(a.rejected.empty());
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : a.picks) out.emplace_back(p.id, p.why);
    return out;
  }
  std::map<std::string, std::string> reasons(const Json& facts) const {
    // No pick is lost in the map, since rules_advice refuses a repeated id; only the order is.
    // Looking up an id that was not picked with [] gives an empty text, so a comparison with a
    // reason fails as it should.
    auto v = run(facts);
    return {v.begin(), v.end()};
  }
  Json with(std::initializer_list<std::pair<const char*, Json>> changes) const {
    Json f = sim_facts;
    for (const auto& [k, v] : changes) {
      // A discarded value is the mark for "remove this key". A plain null is stored as null, which
      // lets a test tell the two forms of a missing fact apart.
      if (v.is_discarded()) {
        f.erase(k);
      } else {
        f[k] = v;
      }
    }
    return f;
  }

  test::TempDir tmp;
  std::unique_ptr<Engine> engine;
  StatusMap status;
  Json sim_facts;
};

TEST_F(RulesTest, SimulatedDesktopInRuleOrder) {
  using P = std::pair<std::string, std::string>;
  // ElementsAre demands the exact list in this order. trim_on appears once, with the reason of its
  // rule, although it is recommended too; pua_on has no rule that fires here and so comes with the
  // generic picks, between rec_first and rec_last.
  EXPECT_THAT(
      run(sim_facts),
      ::testing::ElementsAre(
          P{"svc_spooler", "No printers were found on this PC."},
          P{"svc_bthserv", "No Bluetooth adapter is working on this PC."},
          P{"perm_webcam", "No camera found, so Store apps don't need camera access."},
          P{"ink_workspace_off", "No touch screen or pen found."},
          P{"touch_kb_autocorrect", "No touch screen found."},
          P{"mem_compress_off", "32 GB of RAM is plenty, so compressing memory just costs CPU."},
          P{"paging_exec", "32 GB of RAM: keeping the Windows kernel in memory is safe."},
          P{"svchost_split", "32 GB of RAM: fewer service processes, slightly lower overhead."},
          P{"trim_on", "SSD found; make sure TRIM is on."},
          P{"pw_usb_suspend", "Desktop: stops USB devices dropping out to save power."},
          P{"pw_pcie_aspm", "Desktop: keeps the GPU and NVMe links at full speed."},
          P{"pw_core_park", "Desktop: all CPU cores stay ready."},
          P{"throttle_off", "Desktop: no battery to save, so don't slow background apps."},
          P{"fast_startup_off", "Desktop: a real shutdown avoids driver and update problems."},
          P{"game_mode", "Game launchers are installed."},
          P{"game_dvr_off", "Game launchers are installed; background recording costs FPS."},
          P{"mouse_accel_off", "Game launchers are installed; raw mouse movement aims better."},
          P{"sticky_keys", "Gaming: stops Shift x5 popping up Sticky Keys mid-game."},
          P{"games_mmcss", "Gaming: gives games higher CPU/GPU priority."},
          P{"hags_on", "Your GPU supports hardware-accelerated GPU scheduling."},
          P{"timer_global", "Gaming desktop: lets games set a precise timer."},
          P{"no_onedrive_nav", "OneDrive isn't set up here, so hide it in File Explorer."},
          P{"startup_delay", "14 startup items; let them start without the extra delay."},
          P{"rec_first", "Safe, recommended for every PC."},
          P{"pua_on", "Safe, recommended for every PC."},
          P{"rec_last", "Safe, recommended for every PC."}));
  EXPECT_EQ(rules_advice(sim_facts, *engine, status).summary,
            "Desktop with 32 GB RAM, gaming software. These picks come from Vantrel's built-in "
            "rules, not Zephyl Chat.");
}

TEST_F(RulesTest, EdgeCases) {
  Json cnc = Json::object({{"cad_cam", 1}});
  // The desktop rule runs before the CNC rule, so its reason stays on pw_usb_suspend even with CAD
  // software present.
  EXPECT_EQ(reasons(with({{"software", cnc}}))["pw_usb_suspend"],
            "Desktop: stops USB devices dropping out to save power.");
  // The battery alone turns the simulated desktop into a laptop. No desktop rule names
  // pw_usb_suspend then, and the CNC reason comes through.
  auto laptop = reasons(with({{"software", cnc}, {"battery", true}}));
  EXPECT_EQ(laptop["pw_usb_suspend"],
            "CNC/scan-tool software found: USB devices must not power down mid-job.");
  EXPECT_EQ(laptop.count("pw_pcie_aspm"), 0u);
  EXPECT_EQ(laptop["pw_wake_timers"], "Laptop: stops it waking in a bag to run tasks.");
  // The change replaces the whole software map, so the simulated game launchers are gone as well.
  EXPECT_EQ(laptop.count("game_mode"), 0u);

  // pua_on is recommended in the fixture, so this also shows that the note is picked before the
  // generic reason.
  EXPECT_EQ(reasons(with({{"software", Json::object({{"third_party_antivirus", 1}})}}))["pua_on"],
            "Note: only does something if Defender is your active antivirus.");

  // "Laptop" with a capital letter and no battery is a desktop.
  EXPECT_EQ(reasons(with({{"pc_type", "Laptop"}})).count("pw_core_park"), 1u);
  EXPECT_EQ(reasons(with({{"pc_type", "laptop"}})).count("pw_core_park"), 0u);

  // The three names match "rtx", "rx 5" and "arc" once the rules have lower-cased them.
  for (const char* gpu : {"NVIDIA GeForce RTX 3070", "AMD Radeon RX 580", "Intel(R) Arc(TM) A770"}) {
    EXPECT_EQ(reasons(with({{"gpus", Json::array({gpu})}})).count("hags_on"), 1u) << gpu;
  }
  EXPECT_EQ(reasons(with({{"gpus", Json::array({"NVIDIA GeForce GTX 1060"})}})).count("hags_on"), 0u);
  // Hyper-V and a virtual machine program each block the precise timer on their own, even on a
  // gaming desktop.
  EXPECT_EQ(reasons(with({{"hyperv_enabled", true}})).count("timer_global"), 0u);
  EXPECT_EQ(reasons(with({{"software", Json::object({{"virtual_machines", 1}, {"pc_games", 1}})}}))
                .count("timer_global"),
            0u);

  auto disks = [&](Json list) {
    // last_access has to be looked for first: trim_on is recommended in the fixture, so on a PC
    // with only a hard drive the generic loop picks it as well.
    auto r = reasons(with({{"disks", list}}));
    return r.count("last_access") ? std::string("last_access")
                                  : r.count("trim_on") ? r["trim_on"] : "none";
  };
  EXPECT_EQ(disks(Json::parse(R"([{"media":"HDD"},{"media":"SSD"}])")), "SSD found; make sure TRIM is on.");
  // Lower-case "hdd" counts because the rules upper-case the media text before comparing it.
  EXPECT_EQ(disks(Json::parse(R"([{"media":"hdd"}])")), "last_access");
  EXPECT_EQ(disks(Json::parse(R"([{"media":"Unspecified"}])")), "SSD found; make sure TRIM is on.");
  EXPECT_EQ(disks(Json::array()), "SSD found; make sure TRIM is on.");

  Json no_ram = with({{"ram_gb", Json(Json::value_t::discarded)}});
  EXPECT_EQ(reasons(no_ram).count("mem_compress_off"), 0u);
  // rfind with position 0 can only match at the start, so a result of 0 means the summary begins
  // with this text.
  EXPECT_EQ(rules_advice(no_ram, *engine, status).summary.rfind("Desktop with ? GB RAM, gaming", 0), 0u);
  EXPECT_EQ(rules_advice(with({{"ram_gb", 0}}), *engine, status).summary.rfind("Desktop with ? GB", 0), 0u);

  auto low = reasons(with({{"system_free_gb", 12}}));
  EXPECT_EQ(low["reserved_storage"], "Only 12 GB free on the system drive.");
  EXPECT_EQ(low["compact_os"], "Low disk space: compress Windows files.");
  // 30 lies just outside the "below 30" rule; 0 and a removed fact both count as not known, not as
  // a full disk.
  for (Json v : {Json(30), Json(0), Json(Json::value_t::discarded)}) {
    EXPECT_EQ(reasons(with({{"system_free_gb", v}})).count("reserved_storage"), 0u);
  }
  // The rule asks for more than 10, so 10 and 11 are the two sides of its boundary.
  EXPECT_EQ(reasons(with({{"startup_items", 10}})).count("startup_delay"), 0u);
  EXPECT_EQ(reasons(with({{"startup_items", 11}}))["startup_delay"],
            "11 startup items; let them start without the extra delay.");
  // 1e15 is held as a fraction, so value_text writes it out in digits with ".0" and not with an
  // exponent.
  EXPECT_EQ(reasons(with({{"startup_items", 1e15}}))["startup_delay"],
            "1000000000000000.0 startup items; let them start without the extra delay.");

  // Printers present: no spooler pick; odd kinds of facts do not throw.
  EXPECT_EQ(reasons(with({{"printers", 2}})).count("svc_spooler"), 0u);
  // Each fact here has a kind its rule does not expect: "lots" is no number, the software list is
  // treated as an empty map, and the GPU 1 is written as the text "1".
  EXPECT_NO_THROW(run(with({{"ram_gb", "lots"}, {"disks", "none"}, {"gpus", Json::array({1})},
                            {"software", Json::array()}, {"startup_items", "many"}})));
}

// A PC whose scan script failed: only the facts the program gathers itself
// are there (the Windows version, the software groups, the two features).
class SilentScript : public SimBackend {
 public:
  bool sim() const override { return false; }
  // Answers any script with an empty text, which the scan reports as "no output".
  CmdResult ps(const std::string&, double) override { return {0, ""}; }
};

TEST_F(RulesTest, AFailedScanPicksNothingFromTheFactsItLacks) {
  SilentScript b;
  Json failed = _scan(simulated_facts(), b, true, [] { return std::set<std::string>{"steam"}; });
  // Stops the test if the scan did not really fail; the list below would otherwise prove nothing
  // about missing facts.
  ASSERT_EQ(failed.value("scan_error", ""), "no output");
  using P = std::pair<std::string, std::string>;
  // The launcher found still gives the gaming picks, but hags_on and timer_global are gone because
  // the GPU and the PC type are unknown. trim_on returns with the generic reason, since the disk
  // rule stays silent without disks, and stands before pua_on as it does in the engine.
  EXPECT_THAT(run(failed),
              ::testing::ElementsAre(
                  P{"game_mode", "Game launchers are installed."},
                  P{"game_dvr_off", "Game launchers are installed; background recording costs FPS."},
                  P{"mouse_accel_off", "Game launchers are installed; raw mouse movement aims better."},
                  P{"sticky_keys", "Gaming: stops Shift x5 popping up Sticky Keys mid-game."},
                  P{"games_mmcss", "Gaming: gives games higher CPU/GPU priority."},
                  P{"no_onedrive_nav", "OneDrive isn't set up here, so hide it in File Explorer."},
                  P{"rec_first", "Safe, recommended for every PC."},
                  P{"trim_on", "Safe, recommended for every PC."},
                  P{"pua_on", "Safe, recommended for every PC."},
                  P{"rec_last", "Safe, recommended for every PC."}));
}

TEST_F(RulesTest, AFactTheScanDidNotGiveMakesNoPick) {
  const Json gone(Json::value_t::discarded);
  // timer_global belongs to this group because its rule also needs to know that the PC is a
  // desktop.
  const std::vector<const char*> desktop = {"pw_usb_suspend", "pw_pcie_aspm", "pw_core_park",
                                            "throttle_off", "fast_startup_off", "timer_global"};
  struct Case {
    std::vector<std::pair<const char*, Json>> base;  // changes to the simulated PC's facts
    std::vector<const char*> missing;
    std::vector<const char*> dropped;  // picks that go, the others stay as they were
  };
  const std::vector<Case> cases = {
      {{}, {"printers"}, {"svc_spooler"}},
      {{}, {"bluetooth"}, {"svc_bthserv"}},
      {{}, {"camera"}, {"perm_webcam"}},
      {{}, {"touch"}, {"ink_workspace_off", "touch_kb_autocorrect"}},
      {{}, {"ram_gb"}, {"mem_compress_off", "paging_exec", "svchost_split"}},
      {{}, {"disks"}, {"trim_on"}},
      {{{"disks", Json::parse(R"([{"media":"HDD"}])")}}, {"disks"}, {"last_access"}},
      {{}, {"pc_type", "battery"}, desktop},
      {{{"battery", true}}, {"pc_type", "battery"}, {"pw_wake_timers", "search_battery"}},
      // One of the two is enough to tell a desktop from a laptop.
      {{}, {"pc_type"}, {}},
      {{}, {"battery"}, {}},
      {{{"battery", true}}, {"pc_type"}, {}},
      {{{"pc_type", "laptop"}}, {"battery"}, {}},
      {{}, {"startup_items"}, {"startup_delay"}},
      {{{"system_free_gb", 12}}, {"system_free_gb"}, {"reserved_storage", "compact_os"}},
  };
  // The generic group may pick a dropped id later with its own reason.
  auto specific = [&](const Json& f) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& p : run(f)) {
      if (p.second != "Safe, recommended for every PC.") out.push_back(p);
    }
    return out;
  };
  for (const auto& c : cases) {
    Json full = sim_facts;
    for (const auto& [k, v] : c.base) full[k] = v;
    // The expected list is worked out from the picks for the full facts, less the ids in dropped,
    // so any side effect on another pick or on the order shows as a difference.
    auto expected = specific(full);
    std::size_t before = expected.size();
    std::erase_if(expected, [&](const auto& p) {
      return std::find_if(c.dropped.begin(), c.dropped.end(),
                          [&](const char* id) { return p.first == id; }) != c.dropped.end();
    });
    // Makes sure that the full facts did give all the ids in dropped. A case that names a pick
    // which never fired would otherwise pass without testing anything.
    ASSERT_EQ(before - expected.size(), c.dropped.size()) << c.missing[0];
    // Runs the case twice, with the keys erased and with the keys set to null, because measured
    // must treat both as not measured.
    for (const Json& absent : {gone, Json()}) {
      Json f = full;
      for (const char* k : c.missing) {
        if (absent.is_discarded()) {
          f.erase(k);
        } else {
          f[k] = absent;
        }
      }
      EXPECT_EQ(specific(f), expected) << c.missing[0] << (absent.is_null() ? " null" : " absent");
    }
  }
  // A fact that was measured as none still picks, as before.
  EXPECT_EQ(reasons(with({{"printers", 0}, {"touch", false}})).count("svc_spooler"), 1u);
  EXPECT_EQ(reasons(with({{"disks", Json::array()}}))["trim_on"], "SSD found; make sure TRIM is on.");
}

TEST_F(RulesTest, OnlyCandidatesAndAtMostForty) {
  StatusMap applied = status;
  // Two statuses that keep a tweak from being a candidate. The facts still call for svc_spooler,
  // and pua_on is still recommended, so only the filter can remove them.
  applied["svc_spooler"] = "Applied";
  applied["pua_on"] = "N/A";
  Advice a = rules_advice(sim_facts, *engine, applied);
  for (const auto& p : a.picks) {
    EXPECT_NE(p.id, "svc_spooler");
    EXPECT_NE(p.id, "pua_on");
  }
  // With no status for any tweak there are no candidates, so neither the rules nor the generic
  // loop can pick.
  EXPECT_TRUE(rules_advice(sim_facts, *engine, {}).picks.empty());

  std::vector<Tweak> many;
  StatusMap st;
  for (const auto& id : kRuleIds) many.push_back(tweak(id));
  // Thirty recommended tweaks on top of 23 rule picks make 53, enough to pass the limit and force
  // the cut.
  for (int i = 0; i < 30; ++i) many.push_back(tweak("rec" + std::to_string(i), "safe", "perf", true));
  for (const auto& t : many) st[t.id] = "Not applied";
  auto big = test::engine_of(many);
  Advice b = rules_advice(sim_facts, *big, st);
  ASSERT_EQ(b.picks.size(), MAX_PICKS);
  EXPECT_EQ(b.picks.front().id, "svc_spooler");
  // The limit of 40 leaves room for 17 generic picks, rec0 to rec16.
  EXPECT_EQ(b.picks.back().id, "rec16");  // 23 rule picks, then the generic ones
  EXPECT_EQ(b.picks[0].name, "Name of svc_spooler");
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// The rules against the catalog itself, once its rows are in.
TEST(RulesOnTheCatalog, EveryNamedIdIsATweakAndPicksCarryItsFields) {
  if (TWEAKS().empty()) GTEST_SKIP() << "no catalog rows in this build";
  std::map<std::string, const Tweak*> by_id;
  for (const auto& t : TWEAKS()) by_id[t.id] = &t;
  // Guards against a mistyped or renamed id: the rules drop an unknown id without a word, so
  // nothing else would show it.
  for (const auto& id : kRuleIds) EXPECT_EQ(by_id.count(id), 1u) << id;
  ASSERT_EQ(by_id.count("pua_on"), 1u);
  // The fixture gives pua_on these same two values, so a change in the catalog shows up here.
  EXPECT_TRUE(by_id["pua_on"]->rec);
  EXPECT_EQ(by_id["pua_on"]->tier, "safe");

  // A PC that has every service the catalog sets, at its Windows default.
  SimSeed seed;
  for (const auto& t : TWEAKS()) {
    for (const auto& act : t.actions) {
      // Actions of other kinds give a null pointer from the cast and are skipped; only services go
      // into the seed.
      if (auto* svc = dynamic_cast<const Service*>(act.get())) seed.services.emplace_back(svc->name, 3);
    }
  }
  test::TempDir tmp;
  Engine engine(TWEAKS(), std::make_unique<SimBackend>(seed));
  StatusMap status;
  // Here the engine works the statuses out against the seeded backend, where the fixture sets them
  // by hand.
  for (const Tweak* t : engine.tweaks) status[t->id] = engine.status(*t);
  SimBackend b;
  Advice a = rules_advice(_scan(engine.info, b, false, {}), engine, status);
  // Has to stop the test on an empty list, because the next lines read the first element.
  ASSERT_FALSE(a.picks.empty());
  EXPECT_EQ(a.picks[0].id, "svc_spooler");
  EXPECT_EQ(a.picks[0].why, "No printers were found on this PC.");
  EXPECT_LE(a.picks.size(), MAX_PICKS);
  std::set<std::string> allowed;
  // Asks for the candidates again, apart from the run under test, to show that no pick lies
  // outside them.
  for (const Tweak* t : candidates(engine, status)) allowed.insert(t->id);
  for (const auto& p : a.picks) {
    EXPECT_EQ(allowed.count(p.id), 1u) << p.id;
    // Tier and name must be those of the catalog row with the same id, as the rules copy them from
    // the tweak they looked up.
    EXPECT_EQ(p.tier, by_id[p.id]->tier);
    EXPECT_EQ(p.name, by_id[p.id]->name);
  }
}

}  // namespace
}  // namespace vantrel
