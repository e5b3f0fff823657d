/*
 * Checks create_restore_point by what it returns, what the registry holds during and after, and
 * which PowerShell scripts ran. A lambda plays System Restore: it accepts, refuses through the
 * status or throws, and throwing leads to the PowerShell fallback. Where faults or script answers
 * are needed, an in-memory backend is moved into a FaultBackend; a reference taken before the move
 * lets a test set and read the registry past the planned faults, and stays good for as long as the
 * FaultBackend lives.
 */
#include "engine/restore_point.h"

#include <gtest/gtest.h>

#include "engine/test_support.h"
#include "sysaccess/sim_backend.h"
#include "testing/fault_backend.h"

namespace vantrel {
namespace {

using vantrel::test::FaultBackend;

const std::string OFF_MSG =
    "System Protection is turned off for drive C:. Turn it on with 'Turn on System Protection'.";

// Keeps the low byte of each unit, so it is right for ASCII only, and it relies on the terminating
// zero.
std::string narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += static_cast<char>(*s);
  return out;
}

TEST(RestorePoint, SimulatedPcOnlyRecordsIt) {
  SimBackend sim;
  EXPECT_EQ(create_restore_point(sim, "Vantrel PC manual"),
            std::make_pair(true, std::string("simulated")));
  ASSERT_FALSE(sim.commands.empty());
  EXPECT_EQ(sim.commands.back(), "restore point: Vantrel PC manual");
  CmdResult r = enable_system_protection(sim);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(sim.commands.back(), R"(PS> Enable-ComputerRestore -Drive "$env:SystemDrive\")");
}

// What System Restore (or the fallback) does, and what the user is told; the
// creation-frequency value must come back as it was in every outcome.
TEST(RestorePoint, EveryOutcomePutsTheFrequencyValueBack) {
  struct Case {
    std::string name;
    // Empty in the case whose registry write fails. Should it be reached there all the same,
    // `during` would hold a value other than 0 and fail the check below.
    std::function<bool(const RPInfo&, SMStatus&)> call;
    bool fail_reg_set = false;
    std::optional<CmdResult> fallback;
    std::pair<bool, std::string> want;
    bool ps_ran = false;
  };
  // Longer than the 200 characters the message keeps. The last case puts two spaces and a line end
  // before it: cutting before trimming would leave 197 of the letters instead of 200.
  const std::string long_out(300, 'o');
  const std::vector<Case> cases = {
      {"accepted",
       [](const RPInfo&, SMStatus& st) {
         // A number other than 0, so the end call can be seen handing it back.
         st.llSequenceNumber = 77;
         return true;
       },
       false,
       std::nullopt,
       {true, "Restore point created."}},
      {"refused 1058",
       [](const RPInfo&, SMStatus& st) {
         st.nStatus = 1058;
         return false;
       },
       false,
       std::nullopt,
       {false, OFF_MSG}},
      {"refused 5",
       [](const RPInfo&, SMStatus& st) {
         st.nStatus = 5;
         return false;
       },
       false,
       std::nullopt,
       {false, "Windows refused the restore point (code 5)."}},
      {"no library, fallback works",
       [](const RPInfo&, SMStatus&) -> bool { throw std::runtime_error("no srclient.dll"); },
       false,
       CmdResult{0, ""},
       {true, "Restore point created."},
       true},
      {"registry refused, fallback works",
       nullptr,
       true,
       CmdResult{0, ""},
       {true, "Restore point created."},
       true},
      {"no library, fallback fails",
       [](const RPInfo&, SMStatus&) -> bool { throw std::runtime_error("no srclient.dll"); },
       false,
       CmdResult{1, "  \n" + long_out + "\n"},
       {false, "Restore point failed: no srclient.dll / " + long_out.substr(0, 200)},
       true},
  };
  // Absent, a number and a text: putting back has to restore absence and type as well, not just a
  // number. With the six cases this makes 18 runs.
  const std::vector<std::optional<RegValue>> befores = {std::nullopt,
                                                        RegValue{std::uint64_t{1440}, REG_DWORD_T},
                                                        RegValue{std::string("weird"), REG_SZ_T}};
  for (const auto& before : befores) {
    for (const auto& c : cases) {
      auto mem = std::make_unique<test::MemBackend>(false);
      test::MemBackend& reg = *mem;
      FaultBackend b(std::move(mem));
      // Goes straight to the inner backend, so this write is not the first reg_set that fail_nth
      // is to fail.
      if (before) reg.reg_set(SR_FREQ_KEY, SR_FREQ_VALUE, before->data, before->type);
      if (c.fail_reg_set) b.fail_nth("reg_set", 1, "Access denied writing it");
      b.ps_answer = c.fallback.value_or(CmdResult{9, "should not run"});
      std::vector<RPInfo> seen;
      std::vector<std::optional<RegValue>> during;
      // Records before it passes on to the case, so a call that throws leaves its trace too.
      // `info` is copied because the reference is good only during the call.
      RestorePointCall call = [&](const RPInfo& info, SMStatus& st) {
        seen.push_back(info);
        during.push_back(reg.reg_get(SR_FREQ_KEY, SR_FREQ_VALUE));
        return c.call(info, st);
      };
      auto got = create_restore_point(b, "Vantrel PC 20260309_101112", call);
      EXPECT_EQ(got, c.want) << c.name;
      EXPECT_EQ(reg.reg_get(SR_FREQ_KEY, SR_FREQ_VALUE), before) << c.name;
      EXPECT_EQ(!b.scripts.empty(), c.ps_ran) << c.name;
      if (c.ps_ran) {
        EXPECT_EQ(b.scripts[0],
                  "Checkpoint-Computer -Description 'Vantrel PC 20260309_101112' "
                  "-RestorePointType MODIFY_SETTINGS");
      }
      for (const auto& d : during) {
        EXPECT_EQ(d, (RegValue{std::uint64_t{0}, REG_DWORD_T})) << c.name;
      }
      if (c.name == "accepted") {
        // An accepted request is a pair: begin, then an end that carries the number from the
        // begin's status and no description.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].dwEventType, 100u);
        EXPECT_EQ(seen[0].dwRestorePtType, 12u);
        EXPECT_EQ(seen[0].llSequenceNumber, 0);
        EXPECT_EQ(narrow(seen[0].szDescription), "Vantrel PC 20260309_101112");
        EXPECT_EQ(seen[1].dwEventType, 101u);
        EXPECT_EQ(seen[1].dwRestorePtType, 12u);
        EXPECT_EQ(seen[1].llSequenceNumber, 77);
        EXPECT_EQ(seen[1].szDescription[0], u'\0');
      } else if (c.name.starts_with("refused")) {
        EXPECT_EQ(seen.size(), 1u);
      }
    }
  }
}

// The key of the creation-frequency value is Windows' own once it has one:
// a key that only writing the value made goes again with the value, while a
// key that was there, or that something else wrote into meanwhile, stays.
TEST(RestorePoint, AKeyThatOnlyTheValueMadeGoesAgain) {
  // Gets a value of its own first, so that the parent exists in every case; the last check shows
  // that the deletion does not climb above SR_FREQ_KEY.
  constexpr const char* kParent = R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion)";
  struct Case {
    const char* what;
    bool key_before;
    std::optional<RegValue> other_before;  // another value in the key
    bool written_meanwhile;               // another value appears during the call
    bool key_after;
  } cases[] = {
      {"no key before", false, std::nullopt, false, false},
      {"an empty key before", true, std::nullopt, false, true},
      {"a key with other values", true, RegValue{std::uint64_t{3}, REG_DWORD_T}, false, true},
      {"a value written meanwhile", false, std::nullopt, true, true},
  };
  for (bool accepted : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (accepted ? ", accepted" : ", fallback"));
      auto sim = std::make_unique<SimBackend>();
      SimBackend& reg = *sim;
      reg.reg_set(kParent, "EditionID", std::string("Professional"), REG_SZ_T);
      if (c.key_before) reg.key_create(SR_FREQ_KEY);
      if (c.other_before) reg.reg_set(SR_FREQ_KEY, "RPSessionInterval", c.other_before->data,
                                      c.other_before->type);
      FaultBackend b(std::move(sim));
      // Takes the path of a real PC although a SimBackend lies beneath; a simulated one would
      // answer "simulated".
      b.sim_answer = false;
      b.ps_answer = CmdResult{0, ""};
      const auto got = create_restore_point(b, "d", [&](const RPInfo&, SMStatus&) -> bool {
        // Runs twice when accepted, for begin and end, so the value still has to be there at the
        // end call.
        EXPECT_TRUE(reg.reg_get(SR_FREQ_KEY, SR_FREQ_VALUE));
        if (c.written_meanwhile) {
          reg.reg_set(SR_FREQ_KEY, "DisableSR", std::uint64_t{0}, REG_DWORD_T);
        }
        if (!accepted) throw std::runtime_error("no srclient.dll");
        return true;
      });
      EXPECT_EQ(got, std::make_pair(true, std::string("Restore point created.")));
      EXPECT_FALSE(reg.reg_get(SR_FREQ_KEY, SR_FREQ_VALUE));
      EXPECT_EQ(reg.key_exists(SR_FREQ_KEY), c.key_after);
      EXPECT_EQ(reg.reg_get(SR_FREQ_KEY, "RPSessionInterval"), c.other_before);
      EXPECT_EQ(reg.reg_get(SR_FREQ_KEY, "DisableSR").has_value(), c.written_meanwhile);
      EXPECT_TRUE(reg.reg_get(kParent, "EditionID"));
    }
  }
}

TEST(RestorePoint, FailingToPutTheValueBackIsToldNotThrown) {
  for (bool existed : {false, true}) {
    auto mem = std::make_unique<test::MemBackend>(false);
    test::MemBackend& reg = *mem;
    FaultBackend b(std::move(mem));
    if (existed) reg.reg_set(SR_FREQ_KEY, SR_FREQ_VALUE, std::uint64_t{5}, REG_DWORD_T);
    if (existed) {
      // The first write sets 0 and the second puts 5 back; without an earlier value, putting back
      // is a deletion instead.
      b.fail_nth("reg_set", 2, "Access denied writing SR");
    } else {
      b.fail_nth("reg_del_value", 1, "Access denied writing SR");
    }
    auto got = create_restore_point(b, "d", [](const RPInfo&, SMStatus&) { return true; });
    EXPECT_TRUE(got.first);
    EXPECT_EQ(got.second,
              "Restore point created. (could not put back SystemRestorePointCreationFrequency: "
              "Access denied writing SR)");
    // Asked for apart, the error leaves the message as it is.
    std::optional<std::string> put_back = "stale";
    // Without this the run would find a value, put it back by writing, and never reach the planned
    // failure of the deletion.
    if (!existed) reg.reg_del_value(SR_FREQ_KEY, SR_FREQ_VALUE);  // left at 0 above
    if (existed) {
      b.fail_nth("reg_set", 2, "Access denied writing SR");
    } else {
      b.fail_nth("reg_del_value", 1, "Access denied writing SR");
    }
    got = create_restore_point(
        b, "d", [](const RPInfo&, SMStatus&) { return true; }, &put_back);
    EXPECT_EQ(got, std::make_pair(true, std::string("Restore point created.")));
    EXPECT_EQ(put_back, "Access denied writing SR");
    // No fault is left, so the value comes back and the earlier error has to be cleared from
    // `put_back`.
    got = create_restore_point(
        b, "d", [](const RPInfo&, SMStatus&) { return true; }, &put_back);
    EXPECT_EQ(got, std::make_pair(true, std::string("Restore point created.")));
    EXPECT_FALSE(put_back);
  }
}

TEST(RestorePoint, DescriptionCutsAndQuoting) {
  std::string desc(300, 'd');
  desc.replace(0, 4, "it's");
  auto mem = std::make_unique<test::MemBackend>(false);
  FaultBackend b(std::move(mem));
  b.ps_answer = CmdResult{0, ""};
  std::u16string to_system;
  auto got = create_restore_point(b, desc, [&](const RPInfo& info, SMStatus&) -> bool {
    // Assigning from the array stops at the first zero, so a length of 255 shows that the last of
    // the 256 units was kept as terminator.
    to_system = info.szDescription;
    throw std::runtime_error("later");
  });
  EXPECT_TRUE(got.first);
  EXPECT_EQ(to_system.size(), 255u);
  EXPECT_EQ(to_system.substr(0, 4), u"it's");
  ASSERT_EQ(b.scripts.size(), 1u);
  // The script keeps 60 characters, it's and 56 d's, and the quote is doubled after the cut: 61
  // stand between the outer quotes.
  EXPECT_EQ(b.scripts[0], "Checkpoint-Computer -Description 'it''s" + std::string(56, 'd') +
                              "' -RestorePointType MODIFY_SETTINGS");
  // Typographic quotes end a PowerShell text too.
  b.scripts.clear();
  // U+2019 and U+2018 are doubled, the double quote U+201D is not. The literals are split because
  // b and c are hex digits and would be drawn into the escape before them.
  create_restore_point(b,
                       "a\xE2\x80\x99"
                       "b\xE2\x80\x98"
                       "c\xE2\x80\x9d",
                       [](const RPInfo&, SMStatus&) -> bool { throw std::runtime_error("x"); });
  EXPECT_EQ(b.scripts.at(0),
            "Checkpoint-Computer -Description 'a\xE2\x80\x99\xE2\x80\x99"
            "b\xE2\x80\x98\xE2\x80\x98"
            "c"
            "\xE2\x80\x9d' -RestorePointType MODIFY_SETTINGS");
  // A reading error reaches the caller, nothing changed.
  auto mem2 = std::make_unique<test::MemBackend>(false);
  FaultBackend b2(std::move(mem2));
  b2.fail_nth("reg_get", 1, "cannot read");
  EXPECT_THROW(create_restore_point(b2, "x", [](const RPInfo&, SMStatus&) { return true; }),
               BackendError);
  // An unread value could not be put back, so no write may come before the failure.
  EXPECT_EQ(b2.count("reg_set"), 0);
}

}  // namespace
}  // namespace vantrel
