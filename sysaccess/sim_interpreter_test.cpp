/*
 * Drives SimBackend with the command lines and scripts a caller would give Windows, and checks the
 * exit code, the output text and the state left behind. Text goes in through run() or ps(), is
 * recorded in commands, and takes effect in the backend's maps and sets if it fits a known form.
 * Text that fits none still gives code 0 with empty output, so several tests pair a form with a
 * near miss to show where matching stops. Each test builds its own backend, and within a test the
 * order of calls matters because later checks read what earlier commands stored.
 */
#include <regex>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sysaccess/sim_backend.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;

constexpr const char* kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";

// The package names are chosen to trip loose matching. Microsoft.BingNewsBeta extends
// Microsoft.BingNews, so a prefix match would take both, and FooXBar equals Foo.Bar if the dot is
// read as a regex wildcard.
SimSeed seed() {
  SimSeed s;
  s.tasks = {R"(\Microsoft\Windows\Seeded)"};
  s.features = {{"SMB1Protocol", "Enabled"}};
  s.appx = {"Microsoft.BingNews", "Microsoft.BingNewsBeta", "king.com.CandyCrushSaga", "Foo.Bar",
            "FooXBar"};
  return s;
}

// Everything the interpreter may change, to compare before and after.
struct State {
  std::set<std::string> appx;
  std::map<std::string, std::string> feats;
  std::map<std::string, bool> tasks;
  decltype(SimBackend::power) power;
  std::string active;
  std::map<std::string, std::string> schemes;
  // Copies the fields, so a snapshot stays as it was while the backend goes on changing. The
  // commands log is left out on purpose: it grows even for text that changes nothing, and would
  // make every comparison fail.
  explicit State(const SimBackend& b)
      : appx(b.appx),
        feats(b.feats),
        tasks(b.tasks),
        power(b.power),
        active(b.active_scheme),
        schemes(b.schemes) {}
  // Compares member by member. A new field takes part by itself, but it must also be filled in the
  // constructor above, or both sides hold the same default and the check proves nothing.
  bool operator==(const State&) const = default;
};

struct FormCase {
  const char* name;
  std::string cmd;
  std::int64_t code;
  std::string out;
  // A plain function pointer, so the lambdas in the table can't capture. They may use literals and
  // namespace constants, but not locals of the test.
  void (*effect)(State&);  // what the command changes; nullptr for nothing
};

TEST(SimRun, EachFormAndANearMiss) {
  // The answer for a setting that was never written: both sides read as 1.
  const std::string ac_dc_ones =
      "Possible Setting Index: 000\n  Current AC Power Setting Index: 0x00000001\n"
      "  Current DC Power Setting Index: 0x00000001";
  // Unknown forms expect code 0 and no output, while a known form with an unknown task path
  // expects code 1, which tells the two apart. Task paths are compared with letter case, though
  // the switches around them are not. The delete case may clear all schemes because a fresh
  // backend holds just the Balanced plan.
  const FormCase cases[] = {
      {"task query", R"(SCHTASKS /Query /TN "\Microsoft\Windows\Seeded" /XML)", 0,
       "<Task><Settings><Enabled>true</Enabled></Settings></Task>", nullptr},
      {"task query, other letter case of the path",
       R"(schtasks /query /tn "\microsoft\windows\seeded" /xml)", 1,
       "ERROR: The system cannot find the file specified.", nullptr},
      {"task query without quotes", R"(schtasks /query /tn \Microsoft\Windows\Seeded /xml)", 0, "",
       nullptr},
      {"task query not at the start", R"( schtasks /query /tn "\Microsoft\Windows\Seeded" /xml)", 0,
       "", nullptr},
      {"task change", R"(schtasks /Change /TN "\Microsoft\Windows\Seeded" /DISABLE)", 0, "SUCCESS",
       [](State& s) { s.tasks[R"(\Microsoft\Windows\Seeded)"] = false; }},
      {"task change, other switch", R"(schtasks /change /tn "\Microsoft\Windows\Seeded" /end)", 0,
       "", nullptr},
      {"active plan", "PowerCfg /GetActiveScheme", 0,
       std::string("Power Scheme GUID: ") + kBalanced + "  (Balanced)", nullptr},
      {"active plan, cut short", "powercfg /getactive", 0, "", nullptr},
      {"plan listing", "PowerCfg /LIST", 0,
       std::string("\nExisting Power Schemes (* Active)\n-----------------------------------\n"
                   "Power Scheme GUID: ") +
           kBalanced + "  (Balanced) *",
       nullptr},
      {"plan listing, other switch", "powercfg /listall", 0, "", nullptr},
      {"setting query", "powercfg /q SCHEME_CURRENT Sub_Processor PROCTHROTTLEMAX extra", 0,
       ac_dc_ones, nullptr},
      {"setting query, two words", "powercfg /q scheme_current sub_processor", 0, "", nullptr},
      {"setting write", "powercfg /SetDCValueIndex Scheme_Current SUB SET 80", 0, "",
       [](State& s) {
         // Slot 0 is AC and slot 1 is DC. Writing DC alone creates the pair with AC at its default
         // of 1, and the key is stored in lower case whatever the command used.
         s.power[{"scheme_current", "sub", "set"}] = {1, 80};
       }},
      {"setting write, no number", "powercfg /setdcvalueindex scheme_current sub set -5", 0, "",
       nullptr},
      {"feature switch", "DISM /Online /Disable-Feature /FeatureName:SMB1Protocol /NoRestart", 0,
       "", [](State& s) { s.feats["SMB1Protocol"] = "Disabled"; }},
      {"feature switch, no name switch", "dism /online /enable-feature SMB1Protocol", 0, "",
       nullptr},
      {"plan rename", R"(POWERCFG /CHANGENAME ABCD-EF "My  Plan")", 0, "",
       [](State& s) { s.schemes["abcd-ef"] = "My  Plan"; }},
      {"plan rename, no quotes", "powercfg /changename abcd-ef MyPlan", 0, "", nullptr},
      {"plan switch", "powercfg /SETACTIVE ABC-1", 0, "", [](State& s) { s.active = "abc-1"; }},
      {"plan switch to the current plan", "powercfg /setactive scheme_current", 0, "", nullptr},
      {"plan switch, other switch", "powercfg /setactivescheme abc-1", 0, "", nullptr},
      {"plan delete", std::string("powercfg /delete ") + kBalanced, 0, "",
       [](State& s) { s.schemes.clear(); }},
      {"plan delete, short switch", std::string("powercfg /d ") + kBalanced, 0, "", nullptr},
      {"anything else", "bcdedit /set {current} bootmenupolicy Legacy", 0, "", nullptr},
  };
  for (const auto& c : cases) {
    // A new backend for each case keeps the effect of one command out of the next.
    SimBackend b(seed());
    // Taken before the run, then edited by effect, so the final comparison also catches changes
    // the case did not ask for.
    State want(b);
    if (c.effect) c.effect(want);
    CmdResult r = b.run(c.cmd);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_FALSE(r.timed_out || r.launch_failed) << c.name;
    EXPECT_TRUE(State(b) == want) << c.name;
    // The log keeps the text exactly as given, letter case included, even if no form matched.
    EXPECT_THAT(b.commands, ElementsAre(c.cmd)) << c.name;
  }
}

// A deleted plan's settings go with it, as with powercfg: an undo that
// writes into a plan deleted before it leaves nothing behind.
TEST(SimRun, ADeletedPlanTakesItsSettingsAndTakesNoMore) {
  SimBackend b;
  // Neither plan was created first; a write to a plan name not seen before is accepted and makes
  // the entry.
  b.run("powercfg /setacvalueindex gone sub set 5");
  b.run("powercfg /setacvalueindex kept sub set 6");
  b.run("powercfg /delete gone");
  using Power = decltype(SimBackend::power);
  // Only AC was written, so DC shows the default 1. The outer parentheses keep the commas inside
  // the braces from splitting the macro's arguments.
  EXPECT_EQ(b.power, (Power{{{"kept", "sub", "set"}, {6, 1}}}));
  // The same plan name was accepted before the delete, so the backend must remember deleted plans
  // and not merely drop their settings.
  EXPECT_EQ(b.run("powercfg /setdcvalueindex gone sub set 7").code, 1);
  EXPECT_EQ(b.run("powercfg /q gone sub set").code, 1);
  EXPECT_EQ(b.run("powercfg /setdcvalueindex kept sub set 8").code, 0);
  EXPECT_EQ(b.power, (Power{{{"kept", "sub", "set"}, {6, 8}}}));
}

TEST(SimRun, PlanCopyAddsANewCopyEachTime) {
  SimBackend b;
  // Accepts a lower-case version 4 GUID: the third group starts with 4 and the fourth with 8, 9, a
  // or b. regex_match needs the whole output to fit, so a trailing line feed would fail.
  const std::regex answer(
      "Power Scheme GUID: ([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})  "
      "\\(Ultimate Performance\\)");
  std::smatch m1, m2;
  // The results are kept in named variables because the smatch objects hold iterators into r1.out
  // and r2.out, which must outlive them.
  CmdResult r1 = b.run("powercfg /duplicatescheme e9a42b02-d5df-448d-aa00-03f14749eb61");
  CmdResult r2 = b.run("POWERCFG /DUPLICATESCHEME anything");
  ASSERT_TRUE(std::regex_match(r1.out, m1, answer)) << r1.out;
  ASSERT_TRUE(std::regex_match(r2.out, m2, answer)) << r2.out;
  EXPECT_NE(m1[1], m2[1]);
  // The copy is stored under the name "copy", although the answer to the command calls it Ultimate
  // Performance. Later output shows the stored name.
  EXPECT_EQ(b.schemes.at(m1[1]), "copy");
  EXPECT_EQ(b.schemes.at(m2[1]), "copy");
  EXPECT_EQ(b.active_scheme, kBalanced);

  // Renamed (GUID in capitals), made active, then the answer shows the name.
  std::string guid = m1[1];
  std::string upper = guid;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The name runs from the first quote to the last one, so the quotes around Max belong to it.
  b.run("powercfg /changename " + upper + R"( "Vantrel "Max" Plan")");
  // Looking up the lower-case GUID proves that the upper-case one was folded; at() would throw if
  // it had been stored as written.
  EXPECT_EQ(b.schemes.at(guid), R"(Vantrel "Max" Plan)");
  b.run("powercfg /setactive " + upper);
  EXPECT_EQ(b.run("powercfg /getactivescheme").out,
            "Power Scheme GUID: " + guid + R"(  (Vantrel "Max" Plan))");
  // The listing names every plan, and marks the active one only.
  std::set<std::string> listed;
  // Collecting lines in a set makes the check independent of plan order, but a line printed twice
  // would go unnoticed. The empty entry expected below comes from the line feed that opens the
  // listing.
  std::istringstream listing(b.run("powercfg /list").out);
  for (std::string line; std::getline(listing, line);) listed.insert(line);
  EXPECT_EQ(listed, (std::set<std::string>{
                        "", "Existing Power Schemes (* Active)",
                        "-----------------------------------",
                        "Power Scheme GUID: " + guid + R"(  (Vantrel "Max" Plan) *)",
                        "Power Scheme GUID: " + std::string(m2[1]) + "  (copy)",
                        std::string("Power Scheme GUID: ") + kBalanced + "  (Balanced)"}));

  // Deleted while active: the GUID stays active and is shown alone.
  b.run("powercfg /delete " + guid);
  EXPECT_EQ(b.active_scheme, guid);
  EXPECT_EQ(b.run("powercfg /getactivescheme").out, "Power Scheme GUID: " + guid);
  // This GUID is not among the stored plans. Switching to it still works, and it is shown without
  // a name in brackets.
  b.run("powercfg /setactive 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
  EXPECT_EQ(b.run("powercfg /getactivescheme").out,
            "Power Scheme GUID: 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
}

TEST(SimRun, SettingValuesReadBackPerSide) {
  SimBackend b;
  const std::string key = "scheme_current sub_video videoidle";
  // 80 is 0x50, printed with zeros up to eight digits.
  b.run("powercfg /setdcvalueindex " + key + " 80");
  auto lines = [&](const std::string& q) { return b.run("powercfg /q " + q).out; };
  EXPECT_EQ(lines(key),
            "Possible Setting Index: 000\n  Current AC Power Setting Index: 0x00000001\n"
            "  Current DC Power Setting Index: 0x00000050");
  // 4294967296 is 2 to the power 32 and needs nine hex digits, which shows that eight is a minimum
  // width and nothing is cut off. It also shows that a write to AC leaves DC at 0x50.
  b.run("powercfg /setacvalueindex SCHEME_CURRENT SUB_VIDEO VIDEOIDLE 4294967296");
  EXPECT_EQ(lines("Scheme_Current Sub_Video VideoIdle"),
            "Possible Setting Index: 000\n  Current AC Power Setting Index: 0x100000000\n"
            "  Current DC Power Setting Index: 0x00000050");
  // Three spellings of the names were used, and all must have met in one entry.
  EXPECT_EQ(b.power.size(), 1u);
  // Far beyond 64 bits the value stays at the largest one.
  b.run("powercfg /setacvalueindex " + key + " 99999999999999999999999");
  EXPECT_EQ((b.power.at({"scheme_current", "sub_video", "videoidle"})[0]),
            std::numeric_limits<std::uint64_t>::max());
}

TEST(SimRun, TasksAndFeaturesAsWritten) {
  SimBackend b(seed());
  // The path is not in the seed: a change creates the task, whereas a query for an unknown one
  // fails.
  EXPECT_EQ(b.run(R"(schtasks /change /tn "\New\Task" /disable)").out, "SUCCESS");
  EXPECT_EQ(b.run(R"(schtasks /query /tn "\New\Task" /xml)").out,
            "<Task><Settings><Enabled>false</Enabled></Settings></Task>");
  b.run(R"(schtasks /change /tn "\New\Task" /ENABLE)");
  EXPECT_TRUE(b.tasks.at(R"(\New\Task)"));

  // The feature name ends at the blank, so the trailing /All does not become part of it.
  b.run("dism /online /enable-feature /FeatureName:Microsoft-Hyper-V-All /All");
  EXPECT_EQ(b.feats.at("Microsoft-Hyper-V-All"), "Enabled");
  // The switch in another letter case still names the feature as written.
  b.run("dism /online /disable-feature /featurename:TelnetClient");
  EXPECT_EQ(b.feats.at("TelnetClient"), "Disabled");
}

TEST(SimRun, LongTextsOfEveryFormAreMatchedWithoutRunningOutOfStack) {
  // Far longer than a thread's stack allows a recursive match to go.
  const std::string x(300000, 'x');
  const std::string nines(300000, '9');
  SimBackend b(seed());
  // Code 1 shows that the form was matched and the task not found; an unmatched command would have
  // given 0.
  EXPECT_EQ(b.run(R"(schtasks /query /tn ")" + x + R"(" /xml)").code, 1);
  EXPECT_EQ(b.run(R"(schtasks /change /tn ")" + x + R"(" /disable)").out, "SUCCESS");
  EXPECT_FALSE(b.tasks.at(x));
  EXPECT_EQ(b.run(R"(schtasks /query /tn ")" + x + R"(" /xml)").out,
            "<Task><Settings><Enabled>false</Enabled></Settings></Task>");
  // A line feed inside the path ends the form.
  EXPECT_EQ(b.run(R"(schtasks /change /tn ")" + x + "\n" + R"(" /enable)").out, "");
  EXPECT_FALSE(b.tasks.at(x));

  // The digits are far too many for 64 bits, so the value must stop at the maximum instead of
  // wrapping around.
  b.run("powercfg /setdcvalueindex " + x + " sub set " + nines);
  EXPECT_EQ((b.power.at({x, "sub", "set"})), (std::array<std::uint64_t, 2>{
                                                 1, std::numeric_limits<std::uint64_t>::max()}));
  EXPECT_EQ(b.run("powercfg /q " + x + " sub set").out,
            "Possible Setting Index: 000\n  Current AC Power Setting Index: 0x00000001\n"
            "  Current DC Power Setting Index: 0xffffffffffffffff");
  b.run("dism /online /disable-feature /FeatureName:" + x);
  EXPECT_EQ(b.feats.at(x), "Disabled");
  // The command ends in two quotes: the first closes "q" and stays in the name, the second closes
  // the name itself.
  b.run("powercfg /changename G \"" + x + " \"q\"\"");
  EXPECT_EQ(b.schemes.at("g"), x + " \"q\"");
  b.run("powercfg /setactive " + x);
  EXPECT_EQ(b.active_scheme, x);
  b.run("powercfg /delete g");
  EXPECT_FALSE(b.schemes.count("g"));
  // rfind with position 0 tests for a prefix, since the GUID that follows differs from copy to
  // copy.
  EXPECT_EQ(b.run("powercfg /duplicatescheme " + x).out.rfind("Power Scheme GUID: ", 0), 0u);
}

TEST(SimRun, ListCommandsAreJoinedWithBlanks) {
  SimBackend b;
  CmdResult r = b.run(Command::list({"sc.exe", "stop", "DiagTrack"}), 5);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  // Joining adds no quotes, so the path item carries its own; without them the schtasks form would
  // not match.
  b.run(Command::list({"schtasks", "/change", "/tn", R"("\New\Task")", "/disable"}));
  EXPECT_THAT(b.commands,
              ElementsAre("sc.exe stop DiagTrack", R"(schtasks /change /tn "\New\Task" /disable)"));
  EXPECT_FALSE(b.tasks.at(R"(\New\Task)"));
}

TEST(SimPs, RemovalScriptPatterns) {
  const auto names = seed().appx;
  // The expected result for scripts that must remove nothing.
  const std::set<std::string> all(names.begin(), names.end());
  struct Case {
    std::string script;
    // Names still installed afterwards. Patterns ignore letter case and must cover the whole name,
    // with * standing for any text: '*Bing*' takes both Bing packages, while 'MICROSOFT.BINGNEWS'
    // takes one and leaves the Beta. The cmdlet names themselves must be written in their usual
    // case.
    std::set<std::string> left;
  } cases[] = {
      {"Get-AppxPackage -Name '*candycrush*' | Remove-AppxPackage",
       {"Microsoft.BingNews", "Microsoft.BingNewsBeta", "Foo.Bar", "FooXBar"}},
      {"Get-AppxPackage -Name 'MICROSOFT.BINGNEWS' -AllUsers | Remove-AppxPackage -AllUsers",
       {"Microsoft.BingNewsBeta", "king.com.CandyCrushSaga", "Foo.Bar", "FooXBar"}},
      {"Get-AppxPackage -Name 'Foo.Bar' | Remove-AppxPackage",
       {"Microsoft.BingNews", "Microsoft.BingNewsBeta", "king.com.CandyCrushSaga", "FooXBar"}},
      {"$x = 1\nGet-AppxPackage -Name '*' | Remove-AppxPackage\n", {}},
      // Not the removal form: a line break in the gap, another cmdlet, other case.
      {"Get-AppxPackage -Name '*' |\nRemove-AppxPackage", all},
      {"Get-AppxPackage -Name '*' | Select-Object Name", all},
      {"get-appxpackage -Name '*' | Remove-AppxPackage", all},
      {"Get-AppxPackage -Name '' | Remove-AppxPackage", all},
      // Long one-line scripts are searched without running out of stack.
      {"Get-AppxPackage -Name '*Bing*' " + std::string(300000, 'x') + " | Remove-AppxPackage",
       {"king.com.CandyCrushSaga", "Foo.Bar", "FooXBar"}},
      {std::string(300000, ' ') + "Get-AppxPackage -Name '" + std::string(300000, 'y') +
           "'\n| Remove-AppxPackage",
       all},
  };
  for (const auto& c : cases) {
    SimBackend b(seed());
    CmdResult r = b.ps(c.script, 1);
    // Code and output are the same whether or not a package was removed, so only the remaining
    // names tell the cases apart.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(b.appx_names(), c.left) << c.script;
    // Scripts share the log with commands and are marked by the "PS> " prefix.
    EXPECT_THAT(b.commands, ElementsAre("PS> " + c.script));
  }
}

TEST(SimPs, OtherScriptsChangeNothing) {
  SimBackend b(seed());
  State before(b);
  // The seed has SMB1Protocol enabled, so acting on this pipeline would show up in the comparison
  // below.
  CmdResult r = b.ps("Get-WindowsOptionalFeature -Online | Disable-WindowsOptionalFeature");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(State(b) == before);
}

}  // namespace
}  // namespace vantrel
