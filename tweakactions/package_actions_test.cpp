/*
 * Runs Appx and Feature against a ScriptedBackend and compares check results, exact command texts
 * and the number of invalidations. seed() fills the simulated listings; a backend built without it
 * lists nothing, which stands in for a listing that failed. Tests that use a backend build their
 * own, so commands and counts start from nothing. The usual order is backup, apply, then revert,
 * because the later steps decide from the record that backup made.
 */
#include "tweakactions/package_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tweakactions/action_test_support.h"
#include "tweakactions/command_actions.h"

namespace vantrel {
namespace {

using test::reread;
using test::ScriptedBackend;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One shared value is enough, since the Appx and Feature methods shown leave their facts parameter
// unused.
const MachineFacts kCtx = simulated_facts();

// The entries are near misses on purpose: the two BingNews names tell an exact pattern from a
// prefix, "AxB" shows that ? is a plain character and not a wildcard, and "Enable Pending" begins
// almost like "Enabled".
SimSeed seed() {
  SimSeed s;
  s.appx = {"king.com.CandyCrushSaga", "Microsoft.BingNews", "Microsoft.BingNewsBeta", "A?B",
            "AxB"};
  s.features = {{"SMB1Protocol", "Enabled"},
                {"TelnetClient", "Disabled"},
                {"Printing-XPSServices-Features", "Enable Pending"}};
  return s;
}

TEST(Appx, PatternTable) {
  struct Case {
    const char* pattern;
    std::vector<std::string> matches;
  } cases[] = {
      {"*CandyCrush*", {"king.com.CandyCrushSaga"}},
      {"microsoft.bingnews", {"Microsoft.BingNews"}},
      {"Microsoft.BingNews*", {"Microsoft.BingNews", "Microsoft.BingNewsBeta"}},
      {"A?B", {"A?B"}},
      {"*",
       {"A?B", "AxB", "Microsoft.BingNews", "Microsoft.BingNewsBeta", "king.com.CandyCrushSaga"}},
  };
  for (const auto& c : cases) {
    const Appx a(c.pattern);
    std::vector<std::string> got;
    for (const auto& n : seed().appx) {
      if (a._matches(n)) got.push_back(n);
    }
    // Both sides are sorted, so only the set of matching names counts, not the listing order.
    std::sort(got.begin(), got.end());
    auto want = c.matches;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.pattern;
  }
}

TEST(Appx, RemovalOnTheSimulatedPc) {
  ScriptedBackend b(seed());
  Appx a("Microsoft.BingNews");
  EXPECT_FALSE(a.reversible());
  EXPECT_EQ(a.check(b, kCtx), Check::NotApplied);
  Record bk = a.backup(b, kCtx);
  // Appx does not override backup, so the record it gets from Action is an empty object.
  EXPECT_EQ(bk.dump(), "{}");
  a.apply(b, kCtx, bk);
  EXPECT_EQ(b.invalidations, 1);
  EXPECT_EQ(a.check(b, kCtx), Check::Applied);
  EXPECT_EQ(b.appx.count("Microsoft.BingNewsBeta"), 1u);  // no wildcard: the exact name only
  EXPECT_THAT(b.commands,
              ElementsAre("PS> Get-AppxPackage -Name 'Microsoft.BingNews' | Remove-AppxPackage "
                          "-ErrorAction SilentlyContinue; Get-AppxProvisionedPackage -Online | "
                          "Where-Object { $_.DisplayName -like 'Microsoft.BingNews' } | "
                          "Remove-AppxProvisionedPackage -Online -ErrorAction SilentlyContinue | "
                          "Out-Null"));
  // A quote in the pattern never reaches the script.
  Appx quoted("it's*");
  quoted.apply(b, kCtx, bk);
  EXPECT_EQ(b.commands.back().find("'it's"), std::string::npos);
  EXPECT_NE(b.commands.back().find("'its*'"), std::string::npos);
}

TEST(Appx, EmptyListingMeansUnknownOnlyOnTheRealPc) {
  ScriptedBackend b;
  EXPECT_EQ(Appx("x").check(b, kCtx), Check::Applied);
  // The same empty listing now gives another answer, because check asks sim() once no names came
  // back.
  b.simulated = false;
  EXPECT_EQ(Appx("x").check(b, kCtx), Check::Unknown);
}

TEST(Feature, TurnOffAndBack) {
  ScriptedBackend b(seed());
  Feature f("SMB1Protocol", false);
  EXPECT_EQ(f.check(b, kCtx), Check::NotApplied);
  // Taken before apply, while the feature is still on; a record made afterwards would hold false,
  // and revert would then have nothing to do.
  Record bk = f.backup(b, kCtx);
  EXPECT_EQ(bk.dump(), R"({"was_enabled":true})");
  f.apply(b, kCtx, bk);
  EXPECT_EQ(b.feats.at("SMB1Protocol"), "Disabled");
  EXPECT_EQ(f.check(b, kCtx), Check::Applied);
  EXPECT_EQ(reread(bk), bk);
  f.revert(b, kCtx, reread(bk));
  EXPECT_EQ(b.feats.at("SMB1Protocol"), "Enabled");
  // One from apply and one from revert, as each ran DISM and succeeded.
  EXPECT_EQ(b.invalidations, 2);
  // DISM can run for a long time on a slow disk.
  EXPECT_THAT(b.timeouts, ElementsAre(MAINTENANCE_TIMEOUT, MAINTENANCE_TIMEOUT));
  EXPECT_THAT(
      b.commands,
      ElementsAre("DISM /Online /Disable-Feature /FeatureName:SMB1Protocol /NoRestart /Quiet",
                  "DISM /Online /Enable-Feature /FeatureName:SMB1Protocol /All /NoRestart "
                  "/Quiet"));
}

TEST(Feature, StatesAndAbsence) {
  ScriptedBackend b(seed());
  EXPECT_EQ(Feature("Printing-XPSServices-Features", true).check(b, kCtx), Check::NotApplied);
  EXPECT_EQ(Feature("TelnetClient", false).check(b, kCtx), Check::Applied);
  // Already as wanted: nothing runs and the caches stay.
  Feature already("TelnetClient", false);
  Record bk = already.backup(b, kCtx);
  already.apply(b, kCtx, bk);
  Feature absent("NoSuchFeature", true);
  EXPECT_EQ(absent.check(b, kCtx), Check::NotHere);
  Record none = absent.backup(b, kCtx);
  EXPECT_EQ(none.dump(), R"({"was_enabled":null})");
  // The record holds null and the seeded listing has entries, so apply returns before DISM; revert
  // then stops at the null.
  absent.apply(b, kCtx, none);
  EXPECT_EQ(reread(none), none);
  absent.revert(b, kCtx, reread(none));
  EXPECT_THAT(b.commands, IsEmpty());
  EXPECT_EQ(b.invalidations, 0);
  // An empty (failed) listing: cannot tell, and apply tries all the same.
  ScriptedBackend empty;
  EXPECT_EQ(absent.check(empty, kCtx), Check::Unknown);
  absent.apply(empty, kCtx, none);
  EXPECT_EQ(empty.commands.size(), 1u);
}

// TelnetClient starts as "Disabled" and is to be turned on, so the recorded false differs from the
// wanted state and each case gets as far as DISM.
TEST(Feature, DismOutcomes) {
  struct Case {
    CmdResult answer;
    std::string message;
  } cases[] = {
      {{3010, ""}, ""},
      {{1, "timed out", true}, "DISM /Enable-Feature TelnetClient failed (1): timed out"},
      {{87, std::string(" ") + std::string(350, 'e')},
       "DISM /Enable-Feature TelnetClient failed (87): " + std::string(300, 'e')},
  };
  for (const auto& c : cases) {
    ScriptedBackend b(seed());
    b.answer = [&](const std::string&) { return c.answer; };
    Feature f("TelnetClient", true);
    Record bk = f.backup(b, kCtx);
    try {
      f.apply(b, kCtx, bk);
      // Reached only when apply did not throw, so a case that expects a message fails here.
      EXPECT_EQ(c.message, "");
      EXPECT_EQ(b.invalidations, 1);
    } catch (const BackendError& e) {
      // In the last case the leading blank is stripped before the cut, so 300 of the 350 letters
      // remain, not 299.
      EXPECT_EQ(e.what(), c.message);
      // The exception leaves apply before its invalidate() call.
      EXPECT_EQ(b.invalidations, 0);
    }
  }
}

// The number 1 is not a JSON boolean, so revert refuses it instead of reading it as true, and does
// so before any command runs.
TEST(Feature, PlantedStateIsRefused) {
  ScriptedBackend b(seed());
  EXPECT_THROW(
      Feature("SMB1Protocol", false).revert(b, kCtx, Record::parse(R"({"was_enabled":1})")),
      BackendError);
  EXPECT_THAT(b.commands, IsEmpty());
}

}  // namespace
}  // namespace vantrel
