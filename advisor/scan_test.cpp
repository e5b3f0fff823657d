/*
 * Tests the scan and its description without touching the real PC. SimBackend supplies the
 * simulated branch, while ScriptPc answers the script with a chosen text, so _scan can be run as
 * if on Windows on any platform. The scan tests compare key order as well as values, because the
 * map keeps insertion order and the merge must preserve it. The description tests feed in
 * hand-made maps with absent, odd or unprintable values and compare the resulting lines.
 */
#include "advisor/scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "advisor/loose_json.h"
#include "sysaccess/sim_backend.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

// A PC that is not the simulated one: the scan script answers `out`.
class ScriptPc : public SimBackend {
 public:
  // The default code 0 stands for success; a test passes another one to show that the exit code
  // does not decide whether the output is parsed.
  explicit ScriptPc(std::string out, std::int64_t code = 0) : out_(std::move(out)), code_(code) {}
  // _scan takes the simulated facts whenever sim() is true, so this override is what lets the
  // canned output be reached.
  bool sim() const override { return false; }
  CmdResult ps(const std::string& script, double timeout) override {
    // Recording the calls lets a test check that the script ran once, with the expected text and
    // time limit.
    scripts.push_back(script);
    timeouts.push_back(timeout);
    return {code_, out_};
  }
  std::vector<std::string> scripts;
  std::vector<double> timeouts;

 private:
  std::string out_;
  std::int64_t code_;
};

std::vector<std::string> keys(const Json& f) {
  std::vector<std::string> out;
  // Iteration follows insertion order, so comparing this list checks the order of the facts and
  // not just their presence.
  for (const auto& [k, v] : f.items()) out.push_back(k);
  return out;
}

MachineFacts facts() {
  MachineFacts m = simulated_facts();
  return m;
}

TEST(Scan, SimulatedPcGivesTheSimulatedDesktopInOrder) {
  test::TempDir tmp;
  Engine engine({}, std::make_unique<SimBackend>());
  Json f = scan_pc(engine);
  // ElementsAre needs the exact keys in the exact order. The scan's own two come first, the
  // simulated facts follow, and the feature flags close the list.
  EXPECT_THAT(keys(f),
              ::testing::ElementsAre("windows", "build", "maker", "model", "pc_type", "battery",
                                     "domain_joined", "ram_gb", "cpu", "cores", "threads", "gpus",
                                     "displays_hz", "disks", "system_free_gb", "system_size_gb",
                                     "printers", "bluetooth", "wifi", "camera", "touch",
                                     "antivirus", "power_plan", "startup_items", "uptime_days",
                                     "secure_boot", "vbs_running", "software",
                                     "wsl_or_vm_platform", "hyperv_enabled"));
  const MachineFacts& i = engine.info;
  EXPECT_EQ(f["windows"], i.product + " " + i.edition + " " + i.display_version);
  EXPECT_EQ(f["build"], i.build);
  EXPECT_EQ(dump_json(f["disks"]), R"([{"media":"SSD","bus":"NVMe","size_gb":1000}])");
  EXPECT_EQ(dump_json(f["software"]), R"({"pc_games":2,"meetings":1,"development":3})");
  EXPECT_EQ(f["uptime_days"], 3.2);
  EXPECT_EQ(f["wsl_or_vm_platform"], false);
  EXPECT_EQ(f["hyperv_enabled"], false);

  // Each scan is its own copy.
  f["software"]["pc_games"] = 99;
  f["disks"].push_back(1);
  Json g = scan_pc(engine);
  // The changes made to f must not show up here, which would happen if the simulated facts were
  // shared between scans.
  EXPECT_EQ(g["software"]["pc_games"], 2);
  EXPECT_EQ(g["disks"].size(), 1u);
}

TEST(Scan, FeatureStatesInAnyLetterCase) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> feats;
    bool wsl, hyperv;
  };
  // Either of two features turns on the first flag, while the second depends on one feature alone.
  // "EnablePending" differs from "enabled" at the seventh letter and so counts as off.
  const std::vector<Case> cases = {
      {{{"Microsoft-Windows-Subsystem-Linux", "Enabled"}}, true, false},
      {{{"VirtualMachinePlatform", "ENABLED"}}, true, false},
      {{{"Microsoft-Hyper-V-All", "enabled"}}, false, true},
      {{{"Microsoft-Hyper-V-All", "EnablePending"}, {"VirtualMachinePlatform", "Disabled"}},
       false,
       false},
      {{}, false, false},
  };
  for (const auto& c : cases) {
    SimSeed seed;
    seed.features = c.feats;
    SimBackend b(seed);
    // The simulated branch is enough here, because the features are read after both branches. The
    // empty function is not called on it.
    Json f = _scan(facts(), b, false, {});
    EXPECT_EQ(f["wsl_or_vm_platform"], c.wsl);
    EXPECT_EQ(f["hyperv_enabled"], c.hyperv);
  }
}

TEST(Scan, ScriptOutputTable) {
  // The "windows" member repeats a key that _scan sets itself, so the parsed cases also exercise
  // replacement.
  const std::string json = R"({"maker":"Acme","ram_gb":16,"windows":"from script"})";
  const std::string long_text(300, 'x');
  std::string accents;
  // Each of these letters takes two bytes, which separates a limit in characters from one in
  // bytes: 200 characters are 400 bytes.
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  struct Case {
    std::string out;
    std::int64_t code;
    std::optional<std::string> error;  // none: parsed
  };
  // Output without a usable pair of braces comes back as the error text, stripped of outer blanks
  // and cut to 200 characters. A warning before the object is dropped, but a stray brace on either
  // side widens the cut and makes parsing fail. In the last row the braces are in the wrong order,
  // so the text itself is reported.
  const std::vector<Case> cases = {
      {"timed out", 1, "timed out"},
      {"", 0, "no output"},
      {"  \r\n\t ", 0, ""},
      {long_text, 0, std::string(200, 'x')},
      {"  " + accents + "  ", 0, accents.substr(0, 400)},
      {"WARNING: something\r\n" + json + "\r\n", 0, std::nullopt},
      {"WARNING: {odd}\r\n" + json, 0, "could not read scan output"},
      {json + "\r\nlater error }", 0, "could not read scan output"},
      {json, 5, std::nullopt},
      {"} before {", 0, "} before {"},
  };
  for (const auto& c : cases) {
    ScriptPc b(c.out, c.code);
    Json f = _scan(facts(), b, true, [] { return std::set<std::string>{"steam", "zoom"}; });
    ASSERT_EQ(b.scripts.size(), 1u);
    EXPECT_EQ(b.scripts[0], PS_SCAN);
    EXPECT_EQ(b.timeouts[0], 120);
    if (c.error) {
      EXPECT_EQ(f.value("scan_error", "<none>"), *c.error) << c.out;
      EXPECT_FALSE(f.contains("maker"));
    } else {
      EXPECT_FALSE(f.contains("scan_error")) << c.out;
      EXPECT_EQ(f["maker"], "Acme");
      EXPECT_EQ(f["ram_gb"], 16);
      // A member of the script's replaces the scan's own, in its place.
      EXPECT_EQ(f["windows"], "from script");
      EXPECT_EQ(keys(f).front(), "windows");
      EXPECT_FALSE(f.contains("cpu"));  // no default filled in
    }
    // Holds for failed scripts as well, since the program count does not depend on the script's
    // output.
    EXPECT_EQ(dump_json(f["software"]), R"({"pc_games":1,"meetings":1})");
    EXPECT_TRUE(f.contains("wsl_or_vm_platform"));
    EXPECT_EQ(keys(f).back(), "hyperv_enabled");
  }
}

// The script's members join the facts after the scan's own, in their order;
// one of a name the facts hold replaces it in its place, and one written
// twice keeps its first place and its last value. An output of very many
// members takes time that grows with its size.
TEST(Scan, ScriptMembersMergeInOrderInLinearTime) {
  // Large enough to expose a search through the whole list for every member, which would need
  // about n * n / 2, or 5 billion, key comparisons.
  const int n = 100000;
  // Covers the kinds of clash: "maker" appears twice within the output, "windows" and "build"
  // repeat keys set before the merge, and "software" is one that _scan sets after it.
  std::string out = R"({"maker":"Acme","windows":"from script","software":{"x":1},"maker":"Later")";
  for (int i = 0; i < n; ++i) out += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  out += R"(,"build":7})";
  ScriptPc b(out);
  const auto start = std::chrono::steady_clock::now();
  Json f = _scan(facts(), b, true, [] { return std::set<std::string>{"steam"}; });
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // A wide limit meant to tell linear from quadratic growth, not to measure speed.
  EXPECT_LT(took.count(), 4.0);

  // "build" is second here although the script prints it last, because it takes over the place the
  // scan had already given it.
  std::vector<std::string> want = {"windows", "build", "maker", "software"};
  for (int i = 0; i < n; ++i) want.push_back("k" + std::to_string(i));
  want.insert(want.end(), {"wsl_or_vm_platform", "hyperv_enabled"});
  const std::vector<std::string> got = keys(f);
  ASSERT_EQ(got.size(), want.size());
  // Comparing inside EXPECT_TRUE reduces a failure to one bool; EXPECT_EQ would try to print two
  // lists of 100,006 keys.
  EXPECT_TRUE(got == want);
  EXPECT_EQ(f["windows"], "from script");
  EXPECT_EQ(f["build"], 7);
  EXPECT_EQ(f["maker"], "Later");
  // The scan's own count stands in the script's place.
  EXPECT_EQ(dump_json(f["software"]), R"({"pc_games":1})");
  EXPECT_EQ(f["k0"], 0);
  // The last numbered member checks that values still belong to their keys at the far end of the
  // list.
  EXPECT_EQ(f["k" + std::to_string(n - 1)], n - 1);
}

TEST(Scan, BrokenBytesInScriptOutputGiveValidText) {
  ScriptPc b("PowerShell \xFF\xFE failed");
  Json f = _scan(facts(), b, true, {});
  // Each of the two broken bytes becomes its own U+FFFD, and the readable text around them is
  // kept.
  EXPECT_EQ(f["scan_error"], "PowerShell \xEF\xBF\xBD\xEF\xBF\xBD failed");
  // dump throws on invalid UTF-8 by default, so this shows that the stored error can be written
  // out as JSON.
  EXPECT_NO_THROW(f.dump());
}

TEST(Scan, SoftwareGroupsMatchWholeWords) {
  struct Case {
    std::set<std::string> names;
    std::string groups;
  };
  // An empty result means that a word was found inside a longer one, as "git" in "github", or not
  // at all. The count is of programs, not of hits: two "python" in one name give 1, while two
  // names with "teams" give 2. In the vpn edition row, vpn comes before development because the
  // group table does, whatever the order in the name.
  const std::vector<Case> cases = {
      {{"microsoft teams", "teams machine-wide installer"}, R"({"meetings":2})"},
      {{"github desktop"}, "{}"},
      {{"node.js"}, R"({"development":1})"},
      {{"nodejs runtime"}, "{}"},
      {{"steam"}, R"({"pc_games":1})"},
      {{"steamworks common"}, "{}"},
      {{"git for windows (vpn edition)"}, R"({"vpn":1,"development":1})"},
      {{"python 3.12 python launcher"}, R"({"development":1})"},
      {{"norton\xE2\x84\xA2 360"}, R"({"third_party_antivirus":1})"},
      {{"\xC3\xA9steam"}, "{}"},
      // Letters and digits of any script (categories L and N) join a word;
      // marks, punctuation and symbols, letter-like ones too, do not.
      {{"steam\xE0\xA5\xA4"}, R"({"pc_games":1})"},         // U+0964 danda, Po
      {{"steam\xE0\xA4\xBE"}, R"({"pc_games":1})"},         // U+093E vowel sign, Mc
      {{"steam\xCC\x81"}, R"({"pc_games":1})"},              // U+0301 acute, Mn
      {{"steam\xC2\xA0pro"}, R"({"pc_games":1})"},           // U+00A0, Zs
      {{"\xE3\x80\x94steam\xE3\x80\x95"}, R"({"pc_games":1})"},  // U+3014/5, Ps/Pe
      {{"steam\xE2\x84\x82"}, "{}"},                        // U+2102, Lu
      {{"\xCA\xB0steam"}, "{}"},                             // U+02B0, Lm
      {{"\xE6\x97\xA5steam"}, "{}"},                        // U+65E5, Lo
      {{"steam\xD9\xA3"}, "{}"},                             // U+0663 Arabic-Indic 3, Nd
      {{"\xE2\x85\xBBsteam"}, "{}"},                        // U+217B small roman 12, Nl
      {{"steam\xC2\xB2"}, "{}"},                             // U+00B2, No
      {{"steam\xF0\x9D\x90\x80"}, "{}"},                   // U+1D400 bold A, Lu
      {{"zoom_workplace"}, "{}"},
      {{"notepad++", "7-zip"}, "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dump_json(software_groups(c.names)), c.groups) << *c.names.begin();
  }
  std::size_t words = 0;
  for (const auto& [g, w] : SOFTWARE_GROUPS) words += w.size();
  EXPECT_EQ(SOFTWARE_GROUPS.size(), 12u);
  // Pins the size of the table, so a word lost or added by accident is noticed; a deliberate
  // change must update both totals.
  EXPECT_EQ(words, 91u);
}

TEST(Scan, ScriptHoldsEveryKeyInOrder) {
  const std::vector<std::string> order = {
      "maker", "model", "pc_type", "battery", "domain_joined", "ram_gb", "ram_free_gb", "cpu",
      "cores", "threads", "gpus", "displays_hz", "disks", "system_free_gb", "system_size_gb",
      "printers", "bluetooth", "wifi", "camera", "touch", "antivirus", "power_plan",
      "startup_items", "uptime_days", "secure_boot", "vbs_running"};
  std::string script = PS_SCAN;
  std::size_t at = 0;
  for (const auto& k : order) {
    // Each search starts where the previous key was found, so a key that is present but out of
    // order fails just like an absent one. The match includes the assignment's exact spacing.
    auto p = script.find("$o['" + k + "'] = ", at);
    ASSERT_NE(p, std::string::npos) << k;
    at = p;
  }
  // The last occurrence must end exactly at the end of the script, so not even a line break may
  // follow it.
  EXPECT_EQ(script.rfind("$o | ConvertTo-Json -Depth 4 -Compress"),
            script.size() - std::string("$o | ConvertTo-Json -Depth 4 -Compress").size());
  EXPECT_EQ(script.rfind("$ErrorActionPreference = 'SilentlyContinue'", 0), 0u);
}

TEST(Describe, SimulatedFacts) {
  // The temporary backend lives until the end of this full expression, which covers the whole
  // call, and _scan returns a map of its own.
  Json f = _scan(facts(), *std::make_unique<SimBackend>(), false, {});
  auto lines = describe_facts(f);
  // Eight fixed lines and the software line; a successful scan adds no problem line.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "Demo Simulated desktop (desktop) \xE2\x80\x93 " + f["windows"].get<std::string>());
  EXPECT_EQ(lines[1], "CPU: AMD Ryzen 7 5800X 8-Core Processor (8 cores / 16 threads)");
  EXPECT_EQ(lines[2], "RAM: 32 GB    GPU: NVIDIA GeForce RTX 3070");
  EXPECT_EQ(lines[3], "Disks: SSD NVMe 1000 GB");
  EXPECT_EQ(lines[4], "System drive: 410 GB free of 930 GB");
  EXPECT_EQ(lines[5], "Printers: 0   Bluetooth: no   Wi-Fi: no   Camera: no");
  EXPECT_EQ(lines[6], "Antivirus: Windows Defender   Power plan: Balanced");
  EXPECT_EQ(lines[7], "Startup items: 14   Hyper-V: off   WSL/VM platform: off");
  // The groups appear in the order of the facts, by name and without their counts of 2, 1 and 3.
  EXPECT_EQ(lines[8], "Software found: pc games, meetings, development");
}

// The facts are read from the PC (WMI, the registry, a tool's output): a
// name holding an escape sequence, a line break or broken bytes still gives
// one printable line.
TEST(Describe, OutsideNamesGiveOnePrintableLineEach) {
  // Starts from an empty map, so keys left out on purpose, such as pc_type and cores, show their
  // "?" beside the odd values.
  Json f = Json::object();
  f["maker"] = "Acme\x1B[2J";
  f["model"] = "X\r\n  CPU: forged";
  f["windows"] = "Windows 11\xE2\x80\xA8Pro";
  f["cpu"] = "Ryzen\xFF";
  f["gpus"] = Json::array({"GPU\x1B]0;title\x07", "B\xC2\x85Z"});
  Json disk = Json::object();
  disk["media"] = "SSD\n";
  disk["size_gb"] = 1;
  f["disks"] = Json::array({disk});
  f["antivirus"] = Json::array({"AV\t1\xE2\x80\xAE"});
  f["power_plan"] = "Balanced\x7F";
  f["software"] = Json::object();
  // The control character sits in a key here, because the software line is made from keys and not
  // from values.
  f["software"]["dev\ntools"] = 1;
  f["scan_error"] = "line 1\r\nline 2";
  const auto lines = describe_facts(f);
  // The eight fixed lines, the software line and the problem line; a line break in a value must
  // not add to them.
  ASSERT_EQ(lines.size(), 10u);
  // Each control character becomes one blank. The CR and LF plus the two blanks already in the
  // model give the four before "CPU:", so the forged text stays inside the first line.
  EXPECT_EQ(lines[0], "Acme [2J X    CPU: forged (?) \xE2\x80\x93 Windows 11 Pro");
  // A broken byte is shown as U+FFFD and not as a blank, unlike a control character.
  EXPECT_EQ(lines[1], "CPU: Ryzen\xEF\xBF\xBD (? cores / ? threads)");
  EXPECT_EQ(lines[2], "RAM: ? GB    GPU: GPU ]0;title , B Z");
  EXPECT_EQ(lines[3].find('\n'), std::string::npos) << lines[3];
  // The tab becomes a blank, and so does the direction override after the 1, which makes four
  // blanks before "Power plan" in place of three.
  EXPECT_EQ(lines[6], "Antivirus: AV 1    Power plan: Balanced ");
  EXPECT_EQ(lines[8], "Software found: dev tools");
  EXPECT_EQ(lines[9], "Scan problem: line 1  line 2");
}

TEST(Describe, FailedScanAndOddValues) {
  Json f = Json::parse(R"({"windows":"Windows 10 Pro ","build":19045,"scan_error":"timed out",
      "software":{"third_party_antivirus":1},"wsl_or_vm_platform":true,"hyperv_enabled":false})");
  // Without hardware facts the lines keep their places and show placeholders. The first begins
  // with two blanks because maker and model are both empty, and the disks line is just its label.
  EXPECT_THAT(describe_facts(f),
              ::testing::ElementsAre("  (?) \xE2\x80\x93 Windows 10 Pro ",
                                     "CPU: ? (? cores / ? threads)", "RAM: ? GB    GPU: ?",
                                     "Disks: ", "System drive: ? GB free of ? GB",
                                     "Printers: ?   Bluetooth: no   Wi-Fi: no   Camera: no",
                                     "Antivirus: ?   Power plan: ?",
                                     "Startup items: ?   Hyper-V: off   WSL/VM platform: on",
                                     "Software found: third party antivirus",
                                     "Scan problem: timed out"));

  // Holds values that are present but empty or null, to separate them from absent keys. Null cores
  // are written as "None", while empty lists fall back to "?".
  Json g = Json::parse(R"({"cores":null,"threads":4,"printers":0,"gpus":[],"antivirus":[],
      "disks":[{"media":"SSD","size_gb":512},{"bus":"SATA"}],"ram_gb":15.5,
      "software":{},"scan_error":""})");
  auto lines = describe_facts(g);
  // An empty software object and an empty scan_error are both false, so neither adds a line to the
  // fixed eight.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "CPU: ? (None cores / 4 threads)");
  EXPECT_EQ(lines[2], "RAM: 15.5 GB    GPU: ?");
  // The first disk lacks a bus, which leaves two blanks, and the second lacks media and size,
  // which show as "?".
  EXPECT_EQ(lines[3], "Disks: SSD  512 GB, ? SATA ? GB");
  EXPECT_EQ(lines[5], "Printers: 0   Bluetooth: no   Wi-Fi: no   Camera: no");
  EXPECT_EQ(lines[6], "Antivirus: ?   Power plan: ?");

  g["ram_gb"] = 1e15;
  // A large floating-point value is written out in full with ".0" and not with an exponent.
  EXPECT_EQ(describe_facts(g)[2], "RAM: 1000000000000000.0 GB    GPU: ?");
}

}  // namespace
}  // namespace vantrel
