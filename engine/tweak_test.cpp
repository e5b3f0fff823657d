/*
 * Tests how a tweak derives its status, reversibility and Windows fit, and the defaults of its
 * fields. Scripted actions supply chosen answers or throws, and their journal shows which checks
 * ran and in what order. The backend and the facts are passed along, but the scripted checks use
 * neither.
 */
#include "engine/tweak.h"

#include <gtest/gtest.h>

#include "engine/test_support.h"

namespace vantrel {
namespace {

using test::Script;
using test::scripted;

// Only win11 differs between the two results, and it is the only fact that fits() reads.
MachineFacts facts(bool win11) {
  MachineFacts f = simulated_facts();
  f.win11 = win11;
  return f;
}

Check na = Check::NotHere, yes = Check::Applied, no = Check::NotApplied, unk = Check::Unknown;

TEST(TweakStatus, PrecedenceOverEveryAnswer) {
  struct Case {
    std::vector<Check> answers;
    std::vector<bool> throws;  // per action: the check raises
    std::string want;
  };
  // The rows with both `no` and `unk` come in either order, because the result must not depend on
  // which answer is met first.
  const std::vector<Case> cases = {
      {{yes, na}, {}, "Applied"},
      {{na, na}, {}, "N/A"},
      {{}, {}, "N/A"},
      {{no, unk}, {}, "Not applied"},
      {{unk, no}, {}, "Not applied"},
      {{yes, unk}, {}, "Unknown"},
      {{yes, yes}, {false, true}, "Unknown"},     // a raising check counts as none
      {{yes, no}, {true, false}, "Not applied"},  // ... and does not stop later checks
      {{na, yes, na}, {}, "Applied"},
  };
  test::MemBackend b;
  for (const auto& c : cases) {
    // Declared before the tweak, so it outlives the actions that hold a reference to it.
    std::vector<std::string> journal;
    Tweak t{"t", "cat", "T", "d", {}};
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      Script s;
      s.answer = c.answers[i];
      // `throws` may be shorter than `answers`; a missing entry means no throw. In {yes, no} with
      // {true, false}, a0 throws and a1 answers NotApplied, which gives "Not applied".
      s.check_throws = i < c.throws.size() && c.throws[i];
      t.actions.push_back(scripted("a" + std::to_string(i), journal, s));
    }
    EXPECT_EQ(t.status(b, facts(true)), c.want) << ::testing::PrintToString(c.want);
    // Every action is asked exactly once, in order, also after a false answer.
    std::vector<std::string> want_journal;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      want_journal.push_back("a" + std::to_string(i) + ".check");
    }
    EXPECT_EQ(journal, want_journal);
  }
}

TEST(TweakStatus, OneTimeTweakIsActionWithoutAnyCheck) {
  test::MemBackend b;
  std::vector<std::string> journal;
  Tweak t{.id = "j", .cat = "maint", .name = "Job", .desc = "", .oneshot = true};
  // This action would answer Applied and is reversible by itself, so both "Action" and the false
  // from reversible() can come only from the oneshot flag.
  t.actions = {scripted("a", journal, {.answer = yes})};
  EXPECT_EQ(t.status(b, facts(true)), "Action");
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(t.reversible());
}

TEST(Tweak, ReversibleNeedsEveryActionReversible) {
  std::vector<std::string> j;
  // With no actions there is nothing one-way, so the answer is true.
  Tweak none{"n", "c", "N", "d", {}};
  EXPECT_TRUE(none.reversible());
  Tweak two_way{"r", "c", "R", "d", {scripted("a", j), scripted("b", j)}};
  EXPECT_TRUE(two_way.reversible());
  // The one-way action stands last, so a look at the first action alone would not pass.
  Tweak one_way{"o", "c", "O", "d", {scripted("a", j), scripted("b", j, {.one_way = true})}};
  EXPECT_FALSE(one_way.reversible());
}

TEST(Tweak, FitsByWindowsGeneration) {
  struct Case {
    std::string os;
    bool on10, on11;
  };
  // "anything" shows that an unknown text is not rejected but fits both generations.
  for (const auto& c : std::vector<Case>{{"10", true, false},
                                         {"11", false, true},
                                         {"both", true, true},
                                         {"anything", true, true}}) {
    Tweak t{.id = "t", .cat = "c", .name = "T", .desc = "", .actions = {}, .os = c.os};
    EXPECT_EQ(t.fits(facts(false)), c.on10) << c.os;
    EXPECT_EQ(t.fits(facts(true)), c.on11) << c.os;
  }
}

TEST(Tweak, DefaultsAndTagsAsASet) {
  // "privacy" is given twice and kept once, as the tags are a set.
  Tweak t{.id = "t", .cat = "c", .name = "T", .desc = "", .tags = {"privacy", "privacy", "ads"}};
  EXPECT_EQ(t.tier, "safe");
  EXPECT_EQ(t.os, "both");
  EXPECT_EQ(t.reboot, "none");
  EXPECT_FALSE(t.rec);
  EXPECT_FALSE(t.oneshot);
  EXPECT_EQ(t.tags, (std::set<std::string>{"ads", "privacy"}));
  EXPECT_EQ(TIERS, (std::vector<std::string>{"safe", "moderate", "expert"}));
  EXPECT_EQ(REBOOT, (std::vector<std::string>{"none", "explorer", "logoff", "reboot"}));
  // Ranks count from 0, so "logoff", third in REBOOT, is 2; a text not in the list throws instead
  // of getting a rank.
  EXPECT_EQ(reboot_rank("logoff"), 2u);
  EXPECT_THROW(reboot_rank("later"), std::invalid_argument);
}

}  // namespace
}  // namespace vantrel
