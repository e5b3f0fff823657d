/*
 * Drives PowerSetting and PowerPlan through check, backup, apply and revert, and compares the
 * record, the backend's state and the powercfg commands along the way. The record is the thread
 * between the steps: backup starts it, a copying plan adds to it during apply, and revert works
 * from it, usually after a pass through reread. A scripted backend replaces chosen powercfg
 * answers, and nullopt from its answer function means that the script has none for that command.
 * Tests that judge commands clear the list after their setup or start with a fresh backend,
 * because the list also holds earlier queries.
 */
#include "tweakactions/power_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sysaccess/text_util.h"
#include "tweakactions/action_test_support.h"

namespace vantrel {
namespace {

using test::reread;
using test::ScriptedBackend;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const MachineFacts kCtx = simulated_facts();
constexpr const char* kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
// Spelt in capitals on purpose: the simulated state is keyed by fold_case(kSub), while the
// commands carry the spelling the action was given. The tests therefore fold it for map lookups
// and use it unchanged in expected command lines.
constexpr const char* kSub = "2A737441-1930-4402-8D77-B2BEBBA308A3";
constexpr const char* kSetting = "48e6b7a6-50f5-4782-a5d4-53bb8f07e226";
constexpr const char* kUltimate = "e9a42b02-d5df-448d-aa00-03f14749eb61";
constexpr const char* kHigh = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";

TEST(PowerSetting, ChangesBothSidesAndPutsThemBack) {
  SimBackend b;
  const auto before = b.power;
  // The third argument is the plugged-in (AC) index and the fourth the battery (DC) index, the
  // same order as in the arrays of b.power.
  PowerSetting p(kSub, kSetting, 0, 3);
  EXPECT_EQ(p.check(b, kCtx), Check::NotApplied);
  Record bk = p.backup(b, kCtx);
  // The simulation reports 1 for both sides although its map has no entry for this setting yet.
  // The dump is compared as text, so the order of the members counts too.
  EXPECT_EQ(bk.dump(), std::string(R"({"scheme":")") + kBalanced + R"(","ac":1,"dc":1})");
  p.apply(b, kCtx, bk);
  EXPECT_EQ(p.check(b, kCtx), Check::Applied);
  const auto key =
      std::make_tuple(std::string(kBalanced), fold_case(kSub), std::string(kSetting));
  EXPECT_EQ(b.power.at(key), (std::array<std::uint64_t, 2>{0, 3}));
  EXPECT_EQ(reread(bk), bk);
  // Undo gets the reread record, not the one in memory, so a value that did not survive the round
  // trip would show up here.
  p.revert(b, kCtx, reread(bk));
  EXPECT_EQ(b.power.at(key), (std::array<std::uint64_t, 2>{1, 1}));
  EXPECT_NE(b.power, before);  // the entry exists now, holding the old values
  // Changed indexes of the active scheme take effect once it is set active again, so the value
  // writes have to be followed by this command.
  EXPECT_EQ(b.commands.back(), "powercfg /setactive scheme_current");
}

TEST(PowerSetting, OneSideOnlyTouchesThatSide) {
  SimBackend b;
  // Gives the battery side a value of its own, 80 instead of the simulated 1, so that an
  // accidental write to that side would be noticed.
  b.run("powercfg /setdcvalueindex " + std::string(kBalanced) + " " + kSub + " " + kSetting +
        " 80");
  // The setup command itself contains setdcvalueindex and would fail the loop at the end of this
  // test if it stayed in the list.
  b.commands.clear();
  PowerSetting p(kSub, kSetting, 5);
  Record bk = p.backup(b, kCtx);
  // Backup records both sides, although this action sets only the plugged-in one.
  EXPECT_EQ(bk["dc"], 80);
  const auto key =
      std::make_tuple(std::string(kBalanced), fold_case(kSub), std::string(kSetting));
  const std::uint64_t old_ac = b.power.at(key)[0];
  EXPECT_EQ(bk["ac"], old_ac);
  // If the old value were already 5, apply and revert would change nothing and the comparisons
  // below would prove nothing.
  ASSERT_NE(old_ac, 5u);
  p.apply(b, kCtx, bk);
  EXPECT_EQ(b.power.at(key), (std::array<std::uint64_t, 2>{5, 80}));
  EXPECT_EQ(reread(bk), bk);
  p.revert(b, kCtx, reread(bk));
  EXPECT_EQ(b.power.at(key), (std::array<std::uint64_t, 2>{old_ac, 80}));
  // Covers apply and revert together. The record does hold "dc":80, but undo writes back only the
  // side that the action sets.
  for (const auto& c : b.commands) EXPECT_EQ(c.find("setdcvalueindex"), std::string::npos) << c;
  EXPECT_EQ(PowerSetting(kSub, kSetting, 0).describe(),
            std::string("Power setting ") + kSub + "/" + kSetting + ": plugged in=0");
}

TEST(PowerSetting, ReadingTable) {
  // A reading needs both an AC and a DC line, each ending in a lower-case 0x, hexadecimal digits
  // and then nothing but white space. So " DC 0xfF" reads as 255 and "AC 0x0x1" as 1, while "AC
  // 0x1 junk", a 0X prefix, a missing side or a number far too long gives nullopt for the whole
  // pair, not half a result. A timeout or an error exit gives nullopt as well.
  struct Case {
    CmdResult answer;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> read;
  } cases[] = {
      {{0,
        "Possible Setting Index: 000\r\n  Current AC Power Setting Index: 0x0000000A\r\n"
        "  Current DC Power Setting Index: 0x00000003\r\n"},
       std::make_pair(10, 3)},
      {{0, "Minimum 0x00000000\nMaximum 0x00000064\n AC 0x1 \n DC 0xfF"}, std::make_pair(1, 255)},
      {{0, "  Current DC Power Setting Index: 0x00000003"}, std::nullopt},
      {{0, "AC 0X00000001\nDC 0X00000002"}, std::nullopt},
      {{0, "AC 0x0x1\nDC x0x2\t\r"}, std::make_pair(1, 2)},
      {{0, "AC 0x1 junk\nDC 0x2"}, std::nullopt},
      // Long lines from outside are read without trouble.
      {{0, "AC 0x1" + std::string(200000, ' ') + "\nDC 0x2"}, std::make_pair(1, 2)},
      {{0, std::string(200000, '0') + "\nAC 0x" + std::string(200000, 'f') + "\nDC 0x2"},
       std::nullopt},
      {{1, "timed out", true}, std::nullopt},
      {{1, "Invalid parameters"}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScriptedBackend b;
    // Every command gets the row's answer, whatever was asked. Capturing by reference is fine
    // because the backend dies before the row does.
    b.answer = [&](const std::string&) { return c.answer; };
    EXPECT_EQ(PowerSetting(kSub, kSetting)._read(b, kBalanced), c.read) << c.answer.out;
  }
  ScriptedBackend b;
  b.answer = [](const std::string& cmd) -> std::optional<CmdResult> {
    // Only the value query fails here; the other commands are left unanswered by the script.
    if (cmd.rfind("powercfg /q ", 0) == 0)
      return CmdResult{-1, "could not start powercfg", false, true};
    return std::nullopt;
  };
  // A powercfg that cannot start is an error, unlike the timeout in the table, so it does not pass
  // for a setting that this PC lacks.
  EXPECT_THROW(PowerSetting(kSub, kSetting, 1).check(b, kCtx), BackendError);
}

TEST(PowerSetting, UnreadableSettingDoesNothing) {
  ScriptedBackend b;
  b.answer = [](const std::string& cmd) -> std::optional<CmdResult> {
    if (cmd.rfind("powercfg /q ", 0) == 0) return CmdResult{1, "timed out", true};
    return std::nullopt;
  };
  PowerSetting p(kSub, kSetting, 0, 0);
  EXPECT_EQ(p.check(b, kCtx), Check::NotHere);
  Record bk = p.backup(b, kCtx);
  // Unreadable sides are recorded as null next to the real scheme. That null is what tells the
  // later steps that there is no old value to return to.
  EXPECT_EQ(bk.dump(), std::string(R"({"scheme":")") + kBalanced + R"(","ac":null,"dc":null})");
  // Drops the queries made by check and backup, so the final expectation speaks of apply and
  // revert alone: with null sides they run no command at all, not even the one that sets the
  // scheme active.
  b.commands.clear();
  p.apply(b, kCtx, bk);
  EXPECT_EQ(reread(bk), bk);
  p.revert(b, kCtx, reread(bk));
  EXPECT_THAT(b.commands, IsEmpty());
}

TEST(PowerPlan, CopiesHiddenPlanAndUndoDeletesIt) {
  SimBackend b;
  // Builds the GUID of kUltimate with capitals after its first eight characters; the constructor
  // has to bring it to lower case, as the next expectation shows.
  PowerPlan p(std::string(kUltimate).substr(0, 8) + "-D5DF-448D-AA00-03F14749EB61",
              "Ultimate Performance", true);
  EXPECT_EQ(p.base, kUltimate);
  EXPECT_EQ(p.check(b, kCtx), Check::NotApplied);
  Record bk = p.backup(b, kCtx);
  EXPECT_EQ(bk.dump(), std::string(R"({"previous":")") + kBalanced + R"("})");
  // Apply writes into the record: it adds "created" with the GUID of the new copy. A caller must
  // therefore keep the record as it stands after apply, since the one from backup does not know
  // what to delete.
  p.apply(b, kCtx, bk);
  ASSERT_TRUE(bk.contains("created"));
  const std::string copy = bk["created"];
  EXPECT_EQ(bk.dump(),
            std::string(R"({"previous":")") + kBalanced + R"(","created":")" + copy + R"("})");
  EXPECT_EQ(b.active_scheme, copy);
  EXPECT_EQ(b.schemes.at(copy), "Ultimate Performance");
  // The copy has a GUID of its own, different from p.base, so this match comes from the plan's
  // name.
  EXPECT_EQ(p.check(b, kCtx), Check::Applied);
  EXPECT_EQ(reread(bk), bk);
  p.revert(b, kCtx, reread(bk));
  EXPECT_EQ(b.active_scheme, kBalanced);
  EXPECT_EQ(b.schemes, (std::map<std::string, std::string>{{kBalanced, "Balanced"}}));
}

TEST(PowerPlan, FailuresAndPlainSwitch) {
  ScriptedBackend b;
  b.answer = [](const std::string& cmd) -> std::optional<CmdResult> {
    // Two different failures: switching to the plan is refused with exit code 1, while the
    // duplication reports success but prints no GUID.
    if (cmd.rfind("powercfg /setactive e9a4", 0) == 0) return CmdResult{1, "Invalid"};
    if (cmd.rfind("powercfg /duplicatescheme 0000", 0) == 0)
      return CmdResult{0, "  no guid here  "};
    return std::nullopt;
  };
  // Without the third argument the action copies nothing and switches straight to the given GUID,
  // so a refused switch is reported as a plan this PC does not have.
  PowerPlan plain(kUltimate, "Ultimate Performance");
  Record bk = plain.backup(b, kCtx);
  try {
    plain.apply(b, kCtx, bk);
    // Reached only when apply returns normally, which would mean that the failure was swallowed.
    ADD_FAILURE();
  } catch (const BackendError& e) {
    EXPECT_STREQ(e.what(),
                 "This PC does not have the Ultimate Performance plan (common on Modern Standby "
                 "laptops).");
  }
  PowerPlan nocopy("00000000-0000-0000-0000-000000000000", "Mine", true);
  Record bk2 = nocopy.backup(b, kCtx);
  try {
    nocopy.apply(b, kCtx, bk2);
    ADD_FAILURE();
  } catch (const BackendError& e) {
    // The message carries powercfg's output with the blanks around it removed: "  no guid here  "
    // becomes "no guid here".
    EXPECT_STREQ(e.what(), "Could not create the Mine plan: no guid here");
  }
  // No copy is known to exist, so the record must not name one that undo would then try to delete.
  EXPECT_FALSE(bk2.contains("created"));

  SimBackend sim;
  // The label differs from the simulated name "Balanced" on purpose, so that a match by GUID and a
  // match by name give different results.
  PowerPlan balanced(kBalanced, "Something else");
  EXPECT_EQ(balanced.check(sim, kCtx), Check::Applied);  // by its GUID
  PowerPlan copy_of_balanced(kBalanced, "Something else", true);
  EXPECT_EQ(copy_of_balanced.check(sim, kCtx), Check::NotApplied);  // by its label only
}

TEST(PowerPlan, FailedSwitchKeepsTheCopyForUndo) {
  // The copy is made, the switch to it fails: the record still names the
  // copy, so the rollback switches back and deletes it.
  constexpr const char* kCopy = "11111111-2222-3333-4444-555555555555";
  ScriptedBackend b;
  b.answer = [&](const std::string& cmd) -> std::optional<CmdResult> {
    if (cmd.rfind("powercfg /duplicatescheme ", 0) == 0) {
      return CmdResult{0, std::string("Power Scheme GUID: ") + kCopy + "  (Ultimate Performance)"};
    }
    // Only the switch to the copy is refused; the switch back to the previous plan during undo is
    // not affected.
    if (cmd == std::string("powercfg /setactive ") + kCopy) return CmdResult{1, "Invalid"};
    return std::nullopt;
  };
  PowerPlan p(kUltimate, "Ultimate Performance", true);
  Record bk = p.backup(b, kCtx);
  EXPECT_THROW(p.apply(b, kCtx, bk), BackendError);
  // Shows the order inside apply: "created" enters the record before the switch is tried. Were it
  // written afterwards, the exception would leave a copy that no record names.
  EXPECT_EQ(bk.value("created", ""), kCopy);
  b.commands.clear();
  p.revert(b, kCtx, reread(bk));
  // The order matters: Windows does not delete the active plan, so undo first switches back, then
  // lists the plans to check the copy's name, and only then deletes it.
  EXPECT_THAT(b.commands, ElementsAre(std::string("powercfg /setactive ") + kBalanced,
                                      "powercfg /list", std::string("powercfg /delete ") + kCopy));
}

// Undo deletes a created plan only while it still carries the name that
// apply gave it: a GUID in a record does not show that the plan is still
// the copy (the user may have renamed it, or the record names a plan of the
// user's or of the PC's maker). The switch back happens either way.
TEST(PowerPlan, UndoDeletesTheCopyOnlyWhileItCarriesTheLabel) {
  constexpr const char* kOther = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  struct Case {
    const char* what;
    std::optional<std::string> name;  // the plan's name now; nullopt: gone
    bool deleted;
    const char* warning;  // part of the "Not undone: " text; nullptr: none
  } cases[] = {
      {"still the copy", "Brindlecor Ultimate Performance", true, nullptr},
      {"the label in other letter case", "BRINDLECOR ultimate performance", true, nullptr},
      {"renamed by the user", "My work plan", false,
       "the power plan 0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d is named \"My work plan\", not "
       "Brindlecor Ultimate Performance, so it is no longer the copy this tweak made; it was "
       "kept."},
      {"a name that only begins with the label", "Brindlecor Ultimate Performance 2", false,
       "is named \"Brindlecor Ultimate Performance 2\""},
      {"a plan without a name", "", false, "is named \"\""},
      {"gone already", std::nullopt, false, nullptr},
  };
  const PowerPlan p(kUltimate, "Brindlecor Ultimate Performance", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimBackend b;
    b.schemes[kHigh] = "High performance";
    // A row without a name leaves the plan out of the list, although the next line still makes its
    // GUID the active one.
    if (c.name) b.schemes[kOther] = *c.name;
    b.active_scheme = kOther;
    const Record bk = Record::parse(std::string(R"({"previous":")") + kHigh +
                                    R"(","created":")" + kOther + R"("})");
    try {
      p.revert(b, kCtx, bk);
      // Reached only when revert did not throw, so the row must not expect a warning.
      EXPECT_EQ(c.warning, nullptr) << "no warning";
    } catch (const BackendError& e) {
      ASSERT_NE(c.warning, nullptr) << e.what();
      // Searching with rfind from position 0 matches only at the start of the text, so this tests
      // for a prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Not undone: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.warning), std::string::npos) << e.what();
    }
    // Stands after the try block so that it holds for rows with a warning too: the refusal to
    // delete comes after the switch back, not instead of it.
    EXPECT_EQ(b.active_scheme, kHigh);
    // The plan remains only if it was there and was not to be deleted, so the row of the plan
    // already gone expects 0 as well.
    EXPECT_EQ(b.schemes.count(kOther), c.name && !c.deleted ? 1u : 0u);
    const bool ran_delete = std::count(b.commands.begin(), b.commands.end(),
                                       std::string("powercfg /delete ") + kOther) == 1;
    EXPECT_EQ(ran_delete, c.deleted);
  }
}

// The listing as powercfg on Windows writes it (recorded output: its line
// ends, another language's words, the active mark, names with parentheses),
// and a listing that fails or names no plan at all: the plan is kept with a
// warning. A deletion that powercfg refuses leaves the plan, so it is no
// plain undo either: the warning carries powercfg's own words.
TEST(PowerPlan, UndoReadsThePlanNamesFromRecordedListings) {
  constexpr const char* kCopy = "5f0e4a3b-2c1d-4e9f-8a7b-6c5d4e3f2a1b";
  const std::string head =
      "\r\nExisting Power Schemes (* Active)\r\n-----------------------------------\r\n"
      "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)\r\n";
  struct Case {
    const char* what;
    CmdResult listing;
    // Tells whether the command is expected, not whether it succeeded: the rows with a failing
    // deletion have true here together with a warning.
    bool deleted;  // "powercfg /delete" ran
    // Part of the "Not undone: " text; nullptr: no warning.
    const char* warning = nullptr;
    // The name reaches to the outer closing parenthesis: "(Mine (old)) *" reads as "Mine (old)",
    // which is not the label "Mine", while a label "Mine (fast)" matches in full.
    std::string label = "Mine";
    std::string created = kCopy;  // as the record spells it
    // Left at its default, this counts as a successful deletion; the last two rows set an exit
    // code and output to make it fail.
    CmdResult deletion{};
  } cases[] = {
      {"the copy, active", {0, head + "Power Scheme GUID: " + kCopy + "  (Mine) *\r\n"}, true},
      {"in capitals, another language",
       {0, "GUID des Energieschemas: 5F0E4A3B-2C1D-4E9F-8A7B-6C5D4E3F2A1B  (Mine)"}, true},
      {"the record's GUID in capitals",
       {0, head + "Power Scheme GUID: " + kCopy + "  (Mine)\r\n"}, true, nullptr, "Mine",
       "5F0E4A3B-2C1D-4E9F-8A7B-6C5D4E3F2A1B"},
      {"a label that holds parentheses",
       {0, head + "Power Scheme GUID: " + kCopy + "  (Mine (fast)) *\r\n"}, true, nullptr,
       "Mine (fast)"},
      {"the label among other names",
       {0, head + "Power Scheme GUID: " + kCopy + "  (Mine (old)) *\r\n"}, false,
       "is named \"Mine (old)\""},
      {"the name after another GUID",
       {0, "Power Scheme GUID: " + std::string(kCopy) +
               "  (My work plan) 381b4222-f694-41f0-9685-ff5bb260df2e  (Mine)"},
       false, "so it is no longer the copy this tweak made"},
      {"no parentheses", {0, "Power Scheme GUID: " + std::string(kCopy) + "  Mine"}, false,
       "is named \"\""},
      {"the listing fails", {1, "Invalid Parameters -- try \"/?\" for help"}, false,
       "the list of power plans could not be read"},
      {"a listing that names no plan",
       {0, "\r\nExisting Power Schemes (* Active)\r\n-----------------------------------\r\n"},
       false, "the list of power plans could not be read"},
      {"powercfg cannot start", {-1, "could not start powercfg", false, true}, false,
       "the list of power plans could not be read"},
      {"the deletion is refused",
       {0, head + "Power Scheme GUID: " + kCopy + "  (Mine) *\r\n"}, true,
       "could not be deleted: Unable to perform operation. An unexpected error (0x65b) has "
       "occurred: Function failed during execution.",
       "Mine", kCopy,
       {1, "Unable to perform operation. An unexpected error (0x65b) has occurred: Function "
           "failed during execution.\r\n"}},
      {"a silent deletion failure", {0, head + "Power Scheme GUID: " + kCopy + "  (Mine)\r\n"},
       true, "could not be deleted: exit code 2", "Mine", kCopy, {2, "  \r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PowerPlan p(kUltimate, c.label, true);
    ScriptedBackend b;
    // Listing and deletion both come from the row, so the verdict depends on the listing's text
    // and not on the simulated plans.
    b.answer = [&](const std::string& cmd) -> std::optional<CmdResult> {
      if (cmd == "powercfg /list") return c.listing;
      if (cmd.starts_with("powercfg /delete ")) return c.deletion;
      return std::nullopt;
    };
    const Record bk = Record{{"previous", kBalanced}, {"created", c.created}};
    try {
      p.revert(b, kCtx, bk);
      EXPECT_EQ(c.warning, nullptr) << "no warning";
    } catch (const BackendError& e) {
      ASSERT_NE(c.warning, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("Not undone: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.warning), std::string::npos) << e.what();
    }
    // Switching back and listing happen in this order in each row, also where the listing fails or
    // cannot start.
    std::vector<std::string> want = {std::string("powercfg /setactive ") + kBalanced,
                                     "powercfg /list"};
    // The deletion uses the GUID as the record spells it, capitals included, although the listing
    // may spell it differently.
    if (c.deleted) want.push_back("powercfg /delete " + c.created);
    EXPECT_EQ(b.commands, want);
  }
}

// Record texts reach a command line that the command interpreter reads.
TEST(PowerUndoValidation, PlantedRecordsAreRefused) {
  // Holding the base type lets one table feed both kinds of action, including records that belong
  // to the other kind.
  struct Case {
    std::shared_ptr<Action> action;
    const char* record;
  } cases[] = {
      {std::make_shared<PowerSetting>(kSub, kSetting, 1),
       R"({"scheme":"scheme_current & del /q C:\\x","ac":1,"dc":1})"},
      {std::make_shared<PowerSetting>(kSub, kSetting, 1), R"({"scheme":null,"ac":1,"dc":1})"},
      {std::make_shared<PowerSetting>(kSub, kSetting, 1),
       R"({"scheme":"381b4222-f694-41f0-9685-ff5bb260df2e","ac":"1 & calc","dc":1})"},
      {std::make_shared<PowerSetting>(kSub, kSetting, 1),
       R"({"scheme":"381b4222-f694-41f0-9685-ff5bb260df2e","ac":-1,"dc":1})"},
      {std::make_shared<PowerPlan>(kUltimate, "U", true),
       R"({"previous":"381b4222-f694-41f0-9685-ff5bb260df2e | calc"})"},
      {std::make_shared<PowerPlan>(kUltimate, "U", true),
       R"({"previous":"381b4222-f694-41f0-9685-ff5bb260df2e","created":"scheme_current"})"},
      {std::make_shared<PowerPlan>(kUltimate, "U", true), R"({"previous":7})"},
      // Records of another kind, or holding a member of one.
      {std::make_shared<PowerSetting>(kSub, kSetting, 1),
       R"({"previous":"381b4222-f694-41f0-9685-ff5bb260df2e"})"},
      {std::make_shared<PowerSetting>(kSub, kSetting, 1),
       R"({"scheme":"381b4222-f694-41f0-9685-ff5bb260df2e","ac":1,"dc":1,"created":null})"},
      {std::make_shared<PowerPlan>(kUltimate, "U", true),
       R"({"previous":"381b4222-f694-41f0-9685-ff5bb260df2e","scheme":"scheme_current"})"},
      // Plans that the action cannot have created: any for a plain switch;
      // the plan to switch back to, the plan copied, or one of Windows' own.
      {std::make_shared<PowerPlan>(kHigh, "High performance"),
       R"({"previous":"11111111-2222-3333-4444-555555555555",)"
       R"("created":"381b4222-f694-41f0-9685-ff5bb260df2e"})"},
      {std::make_shared<PowerPlan>(kHigh, "High performance"),
       R"({"previous":"381b4222-f694-41f0-9685-ff5bb260df2e",)"
       R"("created":"11111111-2222-3333-4444-555555555555"})"},
      {std::make_shared<PowerPlan>(kUltimate, "U", true),
       R"({"previous":"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c",)"
       R"("created":"381B4222-F694-41F0-9685-FF5BB260DF2E"})"},
      {std::make_shared<PowerPlan>(kUltimate, "U", true),
       R"({"previous":"11111111-2222-3333-4444-555555555555",)"
       R"("created":"a1841308-3541-4fab-bc81-f71556f20b4a"})"},
      {std::make_shared<PowerPlan>(kUltimate, "U", true),
       R"({"previous":"11111111-2222-3333-4444-555555555555",)"
       R"("created":"11111111-2222-3333-4444-555555555555"})"},
      {std::make_shared<PowerPlan>("22222222-2222-3333-4444-555555555555", "Mine", true),
       R"({"previous":"381b4222-f694-41f0-9685-ff5bb260df2e",)"
       R"("created":"22222222-2222-3333-4444-555555555555"})"},
  };
  for (const auto& c : cases) {
    SimBackend b;
    try {
      c.action->revert(b, kCtx, Record::parse(c.record));
      ADD_FAILURE() << c.record;
    } catch (const BackendError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Not undone: ", 0), 0u) << e.what();
    }
    // The whole record must be checked before the first command. A record with a valid "previous"
    // and a bad "created" may not even cause the switch back.
    EXPECT_THAT(b.commands, IsEmpty()) << c.record;
  }
  // What the actions write themselves passes.
  {
    SimBackend b;
    b.schemes["8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"] = "High performance";
    PowerPlan high(kHigh, "High performance");
    Record bk = high.backup(b, kCtx);
    high.apply(b, kCtx, bk);
    high.revert(b, kCtx, reread(bk));
    EXPECT_EQ(b.active_scheme, kBalanced);
    // Balanced and High performance are both still there: a plain switch creates no plan, so its
    // undo deletes none.
    EXPECT_EQ(b.schemes.size(), 2u);
  }
  SimBackend b;
  // The alias scheme_current is accepted as the plan to switch back to when it stands alone, while
  // the table above refuses it as "created" and with more text behind it.
  PowerPlan(kUltimate, "U").revert(b, kCtx, Record::parse(R"({"previous":"scheme_current"})"));
  PowerPlan(kUltimate, "U").revert(b, kCtx, Record::parse(R"({"previous":"","created":null})"));
  // The single command comes from the first of the two records; the second passes the checks
  // without adding one.
  EXPECT_THAT(b.commands, ElementsAre("powercfg /setactive scheme_current"));
}

// Undo writes the recorded values back whatever the plan holds now, as a
// registry undo does: after a change by hand since the apply, and on a
// simulated PC that starts afresh in the run that undoes.
TEST(PowerSetting, UndoRestoresTheRecordedValuesWhateverThePlanHoldsNow) {
  SimBackend b;
  // The plugged-in side starts at 4 and the battery side keeps the simulated 1, so the two
  // recorded values differ and a mix-up of the sides would show.
  b.run("powercfg /setacvalueindex " + std::string(kBalanced) + " " + kSub + " " + kSetting +
        " 4");
  PowerSetting p(kSub, kSetting, 0, 3);
  Record bk = p.backup(b, kCtx);
  p.apply(b, kCtx, bk);
  const auto key =
      std::make_tuple(std::string(kBalanced), fold_case(kSub), std::string(kSetting));
  // Stands for a change by hand: the battery side goes from the applied 3 to 9, and undo must
  // still return it to 1.
  b.run("powercfg /setdcvalueindex " + std::string(kBalanced) + " " + kSub + " " + kSetting +
        " 9");
  p.revert(b, kCtx, reread(bk));
  EXPECT_EQ(b.power.at(key), (std::array<std::uint64_t, 2>{4, 1}));

  // This backend never saw the apply, so everything undo writes has to come from the record.
  SimBackend fresh;
  p.revert(fresh, kCtx, reread(bk));
  EXPECT_EQ(fresh.power.at(key), (std::array<std::uint64_t, 2>{4, 1}));
  // The full list also shows that undo does not query the present values first: it writes AC, then
  // DC, then sets the scheme active.
  EXPECT_THAT(fresh.commands,
              ElementsAre(std::string("powercfg /setacvalueindex ") + kBalanced + " " + kSub + " " +
                              kSetting + " 4",
                          std::string("powercfg /setdcvalueindex ") + kBalanced + " " + kSub + " " +
                              kSetting + " 1",
                          "powercfg /setactive scheme_current"));
}

// A record's GUIDs are compared as Windows compares them: the plan to switch
// back to and the plan copied, spelt in capitals, are still those plans and
// stay, even when they carry the label.
TEST(PowerUndoValidation, GuidsInCapitalsNameTheSamePlan) {
  constexpr const char* kMine = "abcdef00-1111-4222-8333-444444444444";
  constexpr const char* kMineUpper = "ABCDEF00-1111-4222-8333-444444444444";
  struct Case {
    const char* what;
    const char* base;
    const char* previous;
  } cases[] = {
      {"the plan to switch back to", kUltimate, kMine},
      {"the plan copied", kMine, kBalanced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimBackend b;
    // The plan's name equals the action's label, so the name check alone would allow the deletion;
    // only the comparison of GUIDs can refuse it.
    b.schemes[kMine] = "Mine";
    b.active_scheme = c.previous;
    const PowerPlan p(c.base, "Mine", true);
    try {
      p.revert(b, kCtx, Record{{"previous", c.previous}, {"created", kMineUpper}});
      ADD_FAILURE() << "not refused";
    } catch (const BackendError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Not undone: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(b.schemes.count(kMine), 1u);
    // The refusal comes before any command, so the switch back is not made either.
    EXPECT_THAT(b.commands, IsEmpty());
  }
}

// A value index is a 32-bit number in powercfg: every one of them, the
// largest too, goes back; one past it is no index.
TEST(PowerUndoValidation, ValueIndexesGoBackUpToTheLargest32BitNumber) {
  struct Case {
    // Has to be wider than 32 bits, because the last row holds 4294967296, one more than the
    // largest 32-bit number.
    std::int64_t index;
    bool refused;
  } cases[] = {{0, false}, {4294967295, false}, {4294967296, true}};
  // Sets both sides, since undo writes back only the sides that the action sets; each accepted
  // index is then expected in two commands.
  const PowerSetting p(kSub, kSetting, 1, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    SimBackend b;
    const Record bk{{"scheme", kBalanced}, {"ac", c.index}, {"dc", c.index}};
    try {
      p.revert(b, kCtx, bk);
      EXPECT_FALSE(c.refused) << "not refused";
    } catch (const BackendError& e) {
      EXPECT_TRUE(c.refused) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("Not undone: ", 0), 0u) << e.what();
    }
    // The index goes into the command in decimal, although powercfg's query prints it in
    // hexadecimal.
    const std::string tail =
        std::string(kBalanced) + " " + kSub + " " + kSetting + " " + std::to_string(c.index);
    if (c.refused) {
      EXPECT_THAT(b.commands, IsEmpty());
    } else {
      EXPECT_THAT(b.commands, ElementsAre("powercfg /setacvalueindex " + tail,
                                          "powercfg /setdcvalueindex " + tail,
                                          "powercfg /setactive scheme_current"));
    }
  }
}

}  // namespace
}  // namespace vantrel
