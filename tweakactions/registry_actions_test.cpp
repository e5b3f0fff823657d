/*
 * Exercises the four registry action kinds against simulated backends, mostly through one cycle:
 * seed a store, snapshot it with registry_state, back up, apply, revert and compare. Records
 * usually pass through reread before a revert, so undo works from what a file would give back.
 * Tables of cases cover how wanted values are read, how stored ones are compared and which records
 * undo refuses. Refusals are judged by their message and by the unchanged store. Tests that write
 * exports create a TempDir first, which puts the data folder in a temporary place.
 */
#include "tweakactions/registry_actions.h"

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "sysaccess/text_util.h"
#include "testing/temp_dir.h"
#include "tweakactions/action_test_support.h"

namespace vantrel {
namespace {

using test::registry_state;
using test::reread;

// The facts behind the placeholders in these tests: {ram_kb} gives 33554432, and "{product}
// {display_version}" gives "Windows 11 24H2".
const MachineFacts kCtx = simulated_facts();

// Apply then undo (from the record as a session file gives it back) must
// restore the store exactly: values, types and the key tree.
TEST(Reg, ApplyThenRevertRestoresExactState) {
  // The record is compared as text, so the order of its members counts as well as their values.
  // "value" and "type" come last and appear only where a value existed.
  struct Case {
    const char* what;
    std::function<void(SimBackend&)> seed;
    Reg action;
    const char* record;  // exact JSON of the backup
    RegValue applied;
  } cases[] = {
      {"missing value two keys below an existing one",
       [](SimBackend& b) { b.key_create(R"(HKCU\Software)"); },
       Reg(R"(HKCU\Software\A\B)", "V", 1),
       R"({"key_existed":false,"exists":false,"created_top":"HKCU\\Software\\A"})",
       {std::uint64_t{1}, REG_DWORD_T}},
      {"SZ overwritten by a DWORD",
       [](SimBackend& b) { b.reg_set(R"(HKLM\SOFTWARE\X)", "Mode", std::string("on"), REG_SZ_T); },
       Reg(R"(HKLM\SOFTWARE\X)", "Mode", 0),
       R"({"key_existed":true,"exists":true,"created_top":null,"value":"on","type":1})",
       {std::uint64_t{0}, REG_DWORD_T}},
      {"binary bytes",
       [](SimBackend& b) {
         // The empty name addresses the key's default value. Its two old bytes must appear in the
         // record as the hexadecimal text "01ab".
         b.reg_set(R"(HKCU\Software\B)", "", Bytes{0x01, 0xAB}, REG_BINARY_T);
       },
       Reg(R"(HKCU\Software\B)", "", "90 12 03 80", "BINARY"),
       R"({"key_existed":true,"exists":true,"created_top":null,"value":{"hex":"01ab"},"type":3})",
       {Bytes{0x90, 0x12, 0x03, 0x80}, REG_BINARY_T}},
      {"multi-text replaced by a placeholder text",
       [](SimBackend& b) {
         // The old value is a list and the new one a number, so undo has to bring back the form of
         // the data as well as its type.
         b.reg_set(R"(HKCU\Software\C)", "L", std::vector<std::string>{"a", "b"}, REG_MULTI_SZ_T);
       },
       Reg(R"(HKCU\Software\C)", "L", "{ram_kb}", "QWORD"),
       R"({"key_existed":true,"exists":true,"created_top":null,"value":["a","b"],"type":7})",
       {std::uint64_t{33554432}, REG_QWORD_T}},
      {"value beside others in an existing key",
       [](SimBackend& b) {
         // "Keep" must survive the undo. The key was there before, so "created_top" is null and
         // just the new value goes.
         b.reg_set(R"(HKCU\Software\D)", "Keep", std::uint64_t{7}, REG_DWORD_T);
       },
       Reg(R"(HKCU\Software\D)", "New", "x", "EXPAND_SZ"),
       R"({"key_existed":true,"exists":false,"created_top":null})",
       {std::string("x"), REG_EXPAND_SZ_T}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimBackend b;
    c.seed(b);
    // Taken before the backup, so the last comparison covers the backup as well as apply and
    // revert.
    const Json before = registry_state(b);
    // Each case has to start out as not applied; otherwise the Applied after apply would prove
    // nothing.
    EXPECT_EQ(c.action.check(b, kCtx), Check::NotApplied);
    Record bk = c.action.backup(b, kCtx);
    EXPECT_EQ(bk.dump(), c.record);
    c.action.apply(b, kCtx, bk);
    EXPECT_EQ(bk.dump(), c.record);  // apply leaves the record alone
    EXPECT_EQ(c.action.check(b, kCtx), Check::Applied);
    // Compares data and type. check ignores the type, so its answer above would not reveal a wrong
    // one.
    EXPECT_EQ(b.reg_get(c.action.path, c.action.name), c.applied);
    const Record back = reread(bk);
    // The trip through text must lose nothing, the member types included, because undo reads flags
    // and numbers from the result.
    EXPECT_EQ(back, bk);
    c.action.revert(b, kCtx, back);
    // Compares the whole store, so a leftover empty key fails too. In the first case both A and
    // A\B have to be gone.
    EXPECT_EQ(registry_state(b), before);
  }
}

// Both keys below HKCU\Software are new, so "created_top" is HKCU\Software\A. The later value in
// A\Other lies in that tree and keeps all of it, while V itself is still removed.
TEST(Reg, RevertKeepsCreatedKeysThatGainedValues) {
  SimBackend b;
  b.key_create(R"(HKCU\Software)");
  Reg r(R"(HKCU\Software\A\B)", "V", 1);
  Record bk = r.backup(b, kCtx);
  r.apply(b, kCtx, bk);
  // Written after the backup, so the record knows nothing of it; revert has to find it in the
  // store.
  b.reg_set(R"(HKCU\Software\A\Other)", "W", std::uint64_t{2}, REG_DWORD_T);
  EXPECT_EQ(reread(bk), bk);
  r.revert(b, kCtx, reread(bk));
  EXPECT_FALSE(b.reg_get(R"(HKCU\Software\A\B)", "V"));
  // The key is empty by now but stays, since the created tree is kept or deleted as one.
  EXPECT_TRUE(b.key_exists(R"(HKCU\Software\A\B)"));
  EXPECT_TRUE(b.reg_get(R"(HKCU\Software\A\Other)", "W"));
}

// Runs each row through Reg::_val. For example " -0X1f " is -31, which as a DWORD gives 4294967296
// - 31 = 4294967265, while "010" fails for its leading zero. The last row shows that _val lets an
// unknown type name pass.
TEST(Reg, WantedValueTable) {
  struct Case {
    RegInput value;
    const char* rtype;
    std::optional<RegData> want;  // nullopt: an error
  } cases[] = {
      {-1, "DWORD", std::uint64_t{4294967295}},
      {4294967295ll, "DWORD", std::uint64_t{4294967295}},
      {4294967296ll, "DWORD", std::uint64_t{0}},
      {2147483649ll, "DWORD", std::uint64_t{2147483649}},
      {true, "DWORD", std::uint64_t{1}},
      {"0x10", "DWORD", std::uint64_t{16}},
      {" -0X1f ", "DWORD", std::uint64_t{4294967265}},
      {"0b_101", "DWORD", std::uint64_t{5}},
      {"0o17", "DWORD", std::uint64_t{15}},
      {"1_000", "DWORD", std::uint64_t{1000}},
      {"00", "DWORD", std::uint64_t{0}},
      {"010", "DWORD", std::nullopt},
      {"1__0", "DWORD", std::nullopt},
      {"_1", "DWORD", std::nullopt},
      {"1_", "DWORD", std::nullopt},
      {"0x", "DWORD", std::nullopt},
      {"ten", "DWORD", std::nullopt},
      {"{ram_kb}", "DWORD", std::uint64_t{33554432}},
      {"{nofact}", "DWORD", std::nullopt},
      {Bytes{1}, "DWORD", std::nullopt},
      {1, "QWORD", std::uint64_t{1}},
      {"18446744073709551615", "QWORD", std::uint64_t{18446744073709551615ull}},
      {"18446744073709551616", "QWORD", std::nullopt},
      {-1, "QWORD", std::nullopt},
      {"9012038010000000", "BINARY", Bytes{0x90, 0x12, 0x03, 0x80, 0x10, 0, 0, 0}},
      {"90 12\t03", "BINARY", Bytes{0x90, 0x12, 0x03}},
      {"901", "BINARY", std::nullopt},
      {"9g", "BINARY", std::nullopt},
      {"{product} {display_version}", "SZ", std::string("Windows 11 24H2")},
      {"bcdedit {current}", "SZ", std::string("bcdedit {current}")},
      {std::vector<std::string>{"{build}"}, "MULTI_SZ", std::vector<std::string>{"{build}"}},
      {"7", "NOPE", std::string("7")},
  };
  for (const auto& c : cases) {
    // The path plays no part in the result; it just has to get past the constructor's hive check.
    Reg r(R"(HKCU\Software\T)", "V", c.value, c.rtype);
    // The rows carry no name, so the description tells a failing one apart.
    SCOPED_TRACE(r.describe());
    if (c.want) {
      // The variant comparison also checks the form, so a number returned as a text would fail.
      EXPECT_EQ(r._val(kCtx), *c.want);
    } else {
      EXPECT_THROW(r._val(kCtx), std::invalid_argument);
    }
  }
}

// Pairs a wanted value with stored data and a stored type. "Deny" matches "DENY", while the list
// {"A"} does not match {"a"}, because letter case is ignored for single texts alone. A 1 stored as
// a QWORD satisfies a wanted DWORD, but the text "1" does not.
TEST(Reg, CheckComparesValuesNotTypes) {
  struct Case {
    RegInput want;
    const char* rtype;
    RegData stored;
    std::uint32_t stored_type;
    Check answer;
  } cases[] = {
      {"2", "SZ", std::string("2"), REG_SZ_T, Check::Applied},
      {"Deny", "SZ", std::string("DENY"), REG_SZ_T, Check::Applied},
      {"1", "SZ", std::uint64_t{1}, REG_DWORD_T, Check::NotApplied},
      {1, "DWORD", std::string("1"), REG_SZ_T, Check::NotApplied},
      {1, "DWORD", std::uint64_t{1}, REG_QWORD_T, Check::Applied},
      {-1, "DWORD", std::uint64_t{4294967295}, REG_DWORD_T, Check::Applied},
      {std::vector<std::string>{"A"}, "MULTI_SZ", std::vector<std::string>{"a"}, REG_MULTI_SZ_T,
       Check::NotApplied},
  };
  for (const auto& c : cases) {
    SimBackend b;
    // The stored type is given apart from the data, so a row can hold the right number under
    // another type.
    b.reg_set(R"(HKCU\Software\T)", "V", c.stored, c.stored_type);
    Reg r(R"(HKCU\Software\T)", "V", c.want, c.rtype);
    EXPECT_EQ(r.check(b, kCtx), c.answer) << r.describe();
  }
  // A missing value answers NotApplied before the wanted value is read.
  SimBackend b;
  // This store is still empty, so "ten" is not parsed and cannot throw.
  EXPECT_EQ(Reg(R"(HKCU\Software\T)", "V", "ten").check(b, kCtx), Check::NotApplied);
  b.reg_set(R"(HKCU\Software\T)", "V", std::uint64_t{1}, REG_DWORD_T);
  // The same action throws now that a stored value has to be compared.
  EXPECT_THROW(Reg(R"(HKCU\Software\T)", "V", "ten").check(b, kCtx), std::invalid_argument);
}

// "WORD" passes the constructor and the backup. It fails in apply, where reg_type is called for
// the arguments of reg_set.
TEST(Reg, UnknownTypeFailsBeforeWriting) {
  SimBackend b;
  Reg r(R"(HKCU\Software\T)", "V", 1, "WORD");
  Record bk = r.backup(b, kCtx);
  EXPECT_THROW(r.apply(b, kCtx, bk), std::invalid_argument);
  // Even the key is absent: the failure comes before the backend is asked to write.
  EXPECT_TRUE(b.keys.empty());
  // The paths in these tests use short hive names; the long one counts as unknown, and the
  // constructor itself throws.
  EXPECT_THROW(Reg(R"(HKEY_CURRENT_USER\X)", "V", 1), std::invalid_argument);
}

TEST(RegKey, CreatesAndRemovesOnlyWhatItCreated) {
  SimBackend b;
  b.key_create(R"(HKCU\Software)");
  // Neither New nor Sub exists, so one action creates two keys and the record names the upper one.
  RegKey k(R"(HKCU\Software\New\Sub)");
  const Json before = registry_state(b);
  EXPECT_EQ(k.check(b, kCtx), Check::NotApplied);
  Record bk = k.backup(b, kCtx);
  EXPECT_EQ(bk.dump(), R"({"created_top":"HKCU\\Software\\New"})");
  k.apply(b, kCtx, bk);
  EXPECT_EQ(k.check(b, kCtx), Check::Applied);
  EXPECT_EQ(reread(bk), bk);
  // A value that others wrote anywhere in the created tree since keeps it,
  // with a warning: in the key, in a key beside the created chain or below it.
  for (const char* extra : {R"(HKCU\Software\New\Sub)", R"(HKCU\Software\New\Beside)",
                            R"(HKCU\Software\New\Sub\Below)"}) {
    SCOPED_TRACE(extra);
    // Writing the value also creates its key, which matters for Beside and Below: the store gains
    // a key as well as a value.
    b.reg_set(extra, "X", std::uint64_t{1}, REG_DWORD_T);
    // A refused undo must leave exactly this state, the extra value included.
    const Json made = registry_state(b);
    try {
      k.revert(b, kCtx, reread(bk));
      // Reached only when revert did not throw, which would mean the tree was deleted despite the
      // value.
      ADD_FAILURE() << "no warning";
    } catch (const BackendError& e) {
      EXPECT_STREQ(e.what(),
                   "Not undone: the key HKCU\\Software\\New holds values that creating "
                   "HKCU\\Software\\New\\Sub did not make; it was left in place.");
    }
    EXPECT_EQ(registry_state(b), made);
    // Takes the value away but leaves its key, so that after the loop Beside and Below remain as
    // empty keys.
    b.reg_del_value(extra, "X");
  }
  // The empty keys left beside and below do not keep it: they hold nothing
  // to lose, and an undo in another order leaves such keys.
  ASSERT_TRUE(b.key_exists(R"(HKCU\Software\New\Beside)"));
  k.revert(b, kCtx, reread(bk));
  // The whole created tree is gone, together with the two empty keys that the action had not made.
  EXPECT_EQ(registry_state(b), before);

  // Creating a key that is already there changes nothing, and the null in its record keeps the
  // undo from deleting it.
  RegKey existing(R"(HKCU\Software)");
  Record bk2 = existing.backup(b, kCtx);
  EXPECT_EQ(bk2.dump(), R"({"created_top":null})");
  existing.apply(b, kCtx, bk2);
  EXPECT_EQ(reread(bk2), bk2);
  existing.revert(b, kCtx, reread(bk2));
  EXPECT_EQ(registry_state(b), before);
}

// The tree holds a text, a binary value in a child and an empty child, so the export has to carry
// value types as well as keys without values.
TEST(RegDelKey, ExportsBeforeDeletingAndImportsOnUndo) {
  test::TempDir tmp;
  SimBackend b;
  b.reg_set(R"(HKCU\Software\Gone)", "A", std::string("x"), REG_SZ_T);
  b.reg_set(R"(HKCU\Software\Gone\Child)", "B", Bytes{0xFF}, REG_BINARY_T);
  b.key_create(R"(HKCU\Software\Gone\Empty)");
  const Json before = registry_state(b);
  RegDelKey d(R"(HKCU\Software\Gone)");
  EXPECT_EQ(d.check(b, kCtx), Check::NotApplied);
  Record bk = d.backup(b, kCtx);
  // Together with the two members read below this pins the shape, since revert refuses a record
  // with any other member.
  ASSERT_EQ(bk.size(), 2u);
  EXPECT_EQ(bk.begin().key(), "existed");
  EXPECT_EQ(bk["existed"], true);
  const std::filesystem::path file = path_from_utf8(bk["file"].get<std::string>());
  // The same pattern that revert demands of the name; a name it did not match could never be
  // imported again.
  EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex("key_[0-9a-f]{32}\\.reg")));
  // Both sides are made canonical, so a temporary folder reached through a link still compares
  // equal.
  EXPECT_EQ(std::filesystem::canonical(file.parent_path()),
            std::filesystem::canonical(tmp.data() / "backups"));
  EXPECT_TRUE(std::filesystem::exists(file));
  d.apply(b, kCtx, bk);
  EXPECT_EQ(d.check(b, kCtx), Check::Applied);
  // The deletion takes the whole tree, not just the key that the action names.
  EXPECT_FALSE(b.key_exists(R"(HKCU\Software\Gone\Child)"));
  EXPECT_EQ(reread(bk), bk);
  d.revert(b, kCtx, reread(bk));
  EXPECT_EQ(registry_state(b), before);

  // Two backups never share a file.
  EXPECT_NE(d.backup(b, kCtx)["file"], bk["file"]);

  // The export removed before the undo: nothing happens, nothing is raised.
  d.apply(b, kCtx, bk);
  // Has to follow apply, which refuses to delete the key when its export is missing.
  std::filesystem::remove(file);
  EXPECT_EQ(reread(bk), bk);
  d.revert(b, kCtx, reread(bk));
  // The key stays deleted, as there is nothing left to import.
  EXPECT_FALSE(b.key_exists(R"(HKCU\Software\Gone)"));
}

// A PC whose reg.exe export fails, as on a key the export may not read.
class ExportFails : public SimBackend {
 public:
  // Replaces just the export. Existence and values still come from SimBackend, so backup sees the
  // key and gets as far as exporting it.
  void export_key(const std::string&, const std::filesystem::path&) override {
    throw BackendError("reg export failed: ERROR: Access is denied.");
  }
};

TEST(RegDelKey, FailedExportFailsTheBackupAndTheKeyStays) {
  test::TempDir tmp;
  ExportFails b;
  b.reg_set(R"(HKCU\Software\Kept)", "A", std::string("x"), REG_SZ_T);
  const Json before = registry_state(b);
  RegDelKey d(R"(HKCU\Software\Kept)");
  try {
    // The returned record is dropped because none may come back; the call has to throw.
    d.backup(b, kCtx);
    ADD_FAILURE();
  } catch (const BackendError& e) {
    EXPECT_STREQ(e.what(), "reg export failed: ERROR: Access is denied.");
  }
  // backup is the only step taken here, and it may not change the store even when it fails.
  EXPECT_EQ(registry_state(b), before);
  EXPECT_EQ(d.check(b, kCtx), Check::NotApplied);
}

// The key goes only when its fresh export reads as one that undo takes
// back: an export that the reader refuses, or that names a key outside the
// tree, or that is gone, leaves the key where it is, and the error says why.
TEST(RegDelKey, KeyWhoseExportWouldNotComeBackIsNotDeleted) {
  const std::string key = R"(HKCU\Software\Kept)";
  // `reason` is a part of the message that tells the cases apart: an unreadable export gives a
  // general reason, a foreign key is named in quotes.
  const struct Case {
    const char* what;
    std::string content;  // what the export holds by the time apply runs; "" removes it
    const char* reason;
  } cases[] = {
      {"no snapshot", "\x01not json", "cannot be read as one"},
      {"another tree",
       R"({"hkcu\\software\\other":{"path":"HKCU\\Software\\Other","values":{}}})",
       R"("hkcu\\software\\other")"},
      {"removed", "", "cannot be read as one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    SimBackend b;
    b.reg_set(key, "A", std::string("x"), REG_SZ_T);
    const Json before = registry_state(b);
    RegDelKey d(key);
    Record bk = d.backup(b, kCtx);
    const auto file = path_from_utf8(bk["file"].get<std::string>());
    if (std::string(c.content).empty()) {
      std::filesystem::remove(file);
    } else {
      // Overwrites the export between backup and apply, so the record still names a proper file
      // and its content alone is at fault.
      std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
    }
    try {
      d.apply(b, kCtx, bk);
      ADD_FAILURE() << "deleted";
    } catch (const BackendError& e) {
      const std::string what = e.what();
      // The message has to begin with the key's path and say that it was not deleted; the reason
      // follows.
      EXPECT_EQ(what.rfind(key + " was not deleted, since undo could not put its export back: ", 0),
                0u)
          << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
    // The key and its value are untouched, so the export was judged before the deletion.
    EXPECT_EQ(registry_state(b), before);
  }
  // The genuine export, read the same way, lets the key go.
  test::TempDir tmp;
  SimBackend b;
  b.reg_set(key, "A", std::string("x"), REG_SZ_T);
  RegDelKey d(key);
  Record bk = d.backup(b, kCtx);
  d.apply(b, kCtx, bk);
  // Shows that the refusals above come from the changed exports and not from apply refusing in
  // general.
  EXPECT_FALSE(b.key_exists(key));
}

TEST(RegDelKey, MissingKeyWritesNoFile) {
  test::TempDir tmp;
  SimBackend b;
  RegDelKey d(R"(HKCU\Software\Never)");
  // An absent key is already the state the action wants.
  EXPECT_EQ(d.check(b, kCtx), Check::Applied);
  Record bk = d.backup(b, kCtx);
  // Without an export there is no "file" member, and this record makes both apply and revert pass
  // over the file checks.
  EXPECT_EQ(bk.dump(), R"({"existed":false})");
  d.apply(b, kCtx, bk);
  EXPECT_EQ(reread(bk), bk);
  d.revert(b, kCtx, reread(bk));
  EXPECT_TRUE(b.keys.empty());
  // The folder must exist, since is_empty throws for a missing path, and it may hold no file.
  EXPECT_TRUE(std::filesystem::is_empty(data_dir(true) / "backups"));
}

// Each kind of PC exports into the backups of its own data folder, and its
// undo imports from there only: on Windows, where the two folders differ, a
// real undo never imports what the simulated PC exported.
TEST(RegDelKey, ExportsStayInTheDataFolderOfTheirPc) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  const std::string key = R"(HKCU\Software\Gone)";
  Record from_sim;
  // The simulated PC comes first; its record is kept for the crossed undo at the end.
  for (bool simulated : {true, false}) {
    test::ScriptedBackend b;
    b.simulated = simulated;
    b.reg_set(key, "V", std::uint64_t{1}, REG_DWORD_T);
    RegDelKey d(key);
    Record bk = d.backup(b, kCtx);
    // The folder that this kind of PC has to use, worked out without asking the action.
    const auto own = (simulated ? tmp.data() : tmp.real_data()) / "backups";
    // Compares the folders on disk, so different spellings of one path do not matter.
    EXPECT_TRUE(std::filesystem::equivalent(
        path_from_utf8(bk["file"].get<std::string>()).parent_path(), own))
        << bk.dump();
    d.apply(b, kCtx, bk);
    d.revert(b, kCtx, reread(bk));
    // Each PC can undo from its own export, so the later refusal is due to the folder alone.
    EXPECT_TRUE(b.reg_get(key, "V")) << simulated;
    if (simulated) from_sim = bk;
  }
  if (!IS_WIN) return;
  test::ScriptedBackend real;
  real.simulated = false;
  // The record is well formed and its file well named, but the file lies in the other PC's
  // backups, which the folder comparison in revert refuses.
  EXPECT_THROW(RegDelKey(key).revert(real, kCtx, reread(from_sim)), BackendError);
  // Nothing was imported into the fresh backend, so the key is still absent.
  EXPECT_FALSE(real.key_exists(key));
}

// One child matches the prefix and holds the value, one matches in another letter case without a
// value, and one has the prefix only in the middle of its name. The first two are covered and the
// third is not.
TEST(RegEach, CoversPrefixedChildrenOnly) {
  const std::string parent =
      R"(HKLM\SYSTEM\CurrentControlSet\Services\NetBT\Parameters\Interfaces)";
  SimBackend b;
  b.reg_set(parent + R"(\Tcpip_{A1})", "NetbiosOptions", std::uint64_t{0}, REG_DWORD_T);
  b.key_create(parent + R"(\TCPIP_{b2})");
  b.key_create(parent + R"(\Other_Tcpip_x)");
  const Json before = registry_state(b);
  RegEach each(parent, "NetbiosOptions", 2, "DWORD", "Tcpip_");
  // The names come back in the spelling of the store, not in that of the prefix.
  EXPECT_EQ(each._children(b), (std::vector<std::string>{"Tcpip_{A1}", "TCPIP_{b2}"}));
  EXPECT_EQ(each.check(b, kCtx), Check::NotApplied);
  Record bk = each.backup(b, kCtx);
  // Dumping the parent as JSON doubles its backslashes, as they appear in the dumped record.
  const std::string p = Json(parent).dump();
  // Drops the closing quote so that a child's name can be joined on before the text ends.
  const std::string p1 = p.substr(0, p.size() - 1);
  EXPECT_EQ(bk.dump(),
            R"({"items":{)" + p1 + R"(\\Tcpip_{A1}":{"key_existed":true,"exists":true,)" +
                R"("created_top":null,"value":0,"type":4},)" + p1 +
                R"(\\TCPIP_{b2}":{"key_existed":true,"exists":false,"created_top":null}}})");
  // A subkey that appears after the backup is left alone.
  b.key_create(parent + R"(\Tcpip_late)");
  // Sets the value in the two recorded children. Tcpip_late matches the prefix too but has no
  // entry in the record.
  each.apply(b, kCtx, bk);
  EXPECT_EQ(b.reg_get(parent + R"(\TCPIP_{b2})", "NetbiosOptions"),
            (RegValue{std::uint64_t{2}, REG_DWORD_T}));
  EXPECT_FALSE(b.reg_get(parent + R"(\Tcpip_late)", "NetbiosOptions"));
  EXPECT_EQ(each.check(b, kCtx), Check::NotApplied);  // Tcpip_late lacks it
  // With this key gone, the two recorded children decide the next check, and the final comparison
  // with `before` becomes possible.
  b.key_delete_tree(parent + R"(\Tcpip_late)");
  EXPECT_EQ(each.check(b, kCtx), Check::Applied);
  EXPECT_EQ(reread(bk), bk);
  each.revert(b, kCtx, reread(bk));
  EXPECT_EQ(registry_state(b), before);

  // With no matching child the record holds an empty "items", and both apply and revert have
  // nothing to do.
  RegEach none(parent, "X", 1, "DWORD", "Nope_");
  EXPECT_EQ(none.check(b, kCtx), Check::NotHere);
  Record empty = none.backup(b, kCtx);
  EXPECT_EQ(empty.dump(), R"({"items":{}})");
  none.apply(b, kCtx, empty);
  EXPECT_EQ(reread(empty), empty);
  none.revert(b, kCtx, reread(empty));
  EXPECT_EQ(registry_state(b), before);
}

// Undo acts as administrator on records read back from files: a record that
// does not fit its own action is refused with a warning, and nothing changes.
TEST(RegistryUndoValidation, PlantedRecordsAreRefused) {
  test::TempDir tmp;
  const std::string path = R"(HKCU\Software\App\Key)";
  // Builds a new store for each case. V holds 5, Keep holds a value in another tree, and
  // Parent\Kid is a chain of empty keys that a mistaken deletion would remove unnoticed but for
  // the full comparison.
  auto seeded = [&] {
    auto b = std::make_unique<SimBackend>();
    b->reg_set(path, "V", std::uint64_t{5}, REG_DWORD_T);
    b->reg_set(R"(HKCU\Software\Keep)", "K", std::string("user data"), REG_SZ_T);
    b->key_create(R"(HKCU\Software\App\Parent\Kid)");
    return b;
  };
  // Well-named exports in the backups folder that hold keys of other trees.
  auto planted = [&](const std::string& hex, const std::string& text) {
    // With 32 digits in `hex` the name and the folder pass, so the content is what decides.
    const auto file = data_dir(true) / "backups" / ("key_" + hex + ".reg");
    std::ofstream(file, std::ios::binary) << text;
    return path_to_utf8(file);
  };
  const std::string run_key = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Run)";
  std::string run_export;
  {
    // A separate backend supplies the export, so its key is never part of the store under test.
    SimBackend src;
    src.reg_set(run_key, "Evil", std::string(R"(C:\evil.exe)"), REG_SZ_T);
    const auto file = data_dir(true) / "backups" / "key_00000000000000000000000000000001.reg";
    src.export_key(run_key, file);
    run_export = path_to_utf8(file);
  }
  // The entry's own name lies in the deleted tree but its "path" does not, so both have to be
  // checked.
  const std::string path_elsewhere = planted(
      "00000000000000000000000000000002",
      R"({"hkcu\\software\\evil":{"path":"HKCU\\Software\\Microsoft\\Windows\\)"
      R"(CurrentVersion\\Run","values":{"evil":["Evil","C:\\evil.exe",1]}}})");
  // EvilTwin begins with the text Evil yet is a different key; a plain text comparison would let
  // it through.
  const std::string twin = planted(
      "00000000000000000000000000000003",
      R"({"hkcu\\software\\eviltwin":{"path":"HKCU\\Software\\EvilTwin","values":{}}})");
  const std::string garbage = planted("00000000000000000000000000000004", "not an export");
  // The content fits the action, so in its case the extra record member is the one possible reason
  // to refuse.
  const std::string fitting = planted(
      "00000000000000000000000000000005",
      R"({"hkcu\\software\\evil":{"path":"HKCU\\Software\\Evil","values":{}}})");
  // A real export in the backups folder, for the file-name cases.
  auto outside = tmp.path() / "elsewhere";
  std::filesystem::create_directories(outside);
  {
    SimBackend src;
    src.reg_set(R"(HKCU\Software\Evil)", "Run", std::string("x"), REG_SZ_T);
    // A proper name in the wrong folder; the next two exports lie in the right folder under names
    // that do not fit.
    src.export_key(R"(HKCU\Software\Evil)", outside / "key_0123456789abcdef0123456789abcdef.reg");
    src.export_key(R"(HKCU\Software\Evil)", data_dir(true) / "backups" / "evil.reg");
    src.export_key(R"(HKCU\Software\Evil)",
                   data_dir(true) / "backups" / "key_0123456789ABCDEF0123456789ABCDEF.reg");
  }
  const std::string in_backups_bad_name = path_to_utf8(data_dir(true) / "backups" / "evil.reg");
  struct Case {
    const char* what;
    std::shared_ptr<Action> action;
    Record record;
    // A part of the expected message, so a record that is refused for some other reason fails its
    // case.
    const char* message_part;
  } cases[] = {
      {"created_top in another tree", std::make_shared<Reg>(path, "V", 1),
       Record::parse(
           R"({"key_existed":false,"exists":false,"created_top":"HKCU\\Software\\Keep"})"),
       "HKCU\\Software\\Keep"},
      {"created_top a hive alone", std::make_shared<Reg>(path, "V", 1),
       Record::parse(R"({"exists":false,"created_top":"HKCU"})"), "not a key above it"},
      {"created_top below the path", std::make_shared<Reg>(path, "V", 1),
       Record::parse(R"({"exists":false,"created_top":"HKCU\\Software\\App\\Key\\Deeper"})"),
       "not a key above it"},
      {"created_top not a text", std::make_shared<Reg>(path, "V", 1),
       Record::parse(R"({"exists":false,"created_top":5})"), "created_top"},
      {"no exists member", std::make_shared<Reg>(path, "V", 1),
       Record::parse(R"({"key_existed":true,"created_top":null})"),
       "does not say whether the value existed"},
      {"exists not a flag", std::make_shared<Reg>(path, "V", 1),
       Record::parse(R"({"exists":"false"})"), "does not say whether the value existed"},
      {"exists without the old value", std::make_shared<Reg>(path, "V", 1),
       Record::parse(R"({"exists":true,"type":4})"), "lacks the old value"},
      {"a type that is no type", std::make_shared<Reg>(path, "V", 1),
       Record::parse(R"({"exists":true,"value":1,"type":-4})"), "registry type"},
      {"an old value of no registry form", std::make_shared<Reg>(path, "V", 1),
       Record::parse(R"({"exists":true,"value":{"x":1},"type":4})"), "old value"},
      {"a record that is no object", std::make_shared<Reg>(path, "V", 1), Record::array(),
       "not an object"},
      {"RegKey created_top elsewhere", std::make_shared<RegKey>(R"(HKCU\Software\App\New)"),
       Record::parse(R"({"created_top":"HKCU\\Software\\Keep"})"), "not a key above it"},
      {"RegKey created_top far above the path",
       std::make_shared<RegKey>(R"(HKCU\Software\App\New)"),
       Record::parse(R"({"created_top":"HKCU\\Software"})"), "holds values"},
      {"RegKey created_top over a tree whose only value lies in another key",
       std::make_shared<RegKey>(R"(HKCU\Software\App\Parent\New)"),
       Record::parse(R"({"created_top":"HKCU\\Software\\App"})"), "holds values"},
      // Parent\Kid could have been made by this action; only the record's
      // shape tells that it was not written by it.
      {"RegKey given a Reg record", std::make_shared<RegKey>(R"(HKCU\Software\App\Parent\Kid)"),
       Record::parse(
           R"({"key_existed":false,"exists":false,"created_top":"HKCU\\Software\\App\\Parent"})"),
       "\"key_existed\", which no record of this change has"},
      {"RegKey record that is no object", std::make_shared<RegKey>(R"(HKCU\Software\App\New)"),
       Record::parse(R"(["HKCU\\Software"])"), "not an object"},
      {"RegEach entry outside the parent",
       std::make_shared<RegEach>(R"(HKCU\Software\App\Parent)", "V", 1),
       Record::parse(R"({"items":{"HKCU\\Software\\App\\Parent\\Kid":{"exists":false},)"
                     R"("HKCU\\Software\\Keep":{"exists":false,"created_top":null}}})"),
       "not a direct subkey"},
      {"RegEach entry two levels down", std::make_shared<RegEach>(R"(HKCU\Software\App)", "V", 1),
       Record::parse(R"({"items":{"HKCU\\Software\\App\\Parent\\Kid":{"exists":false}}})"),
       "not a direct subkey"},
      {"RegEach entry beside the prefix",
       std::make_shared<RegEach>(R"(HKCU\Software\App)", "V", 1, "DWORD", "Tcpip_"),
       Record::parse(R"({"items":{"HKCU\\Software\\App\\tcpip_A":{"exists":false},)"
                     R"("HKCU\\Software\\App\\Key":{"exists":false,"created_top":null}}})"),
       "does not begin with Tcpip_"},
      {"RegEach child record with a foreign created_top",
       std::make_shared<RegEach>(R"(HKCU\Software\App)", "V", 1),
       Record::parse(R"({"items":{"HKCU\\Software\\App\\Key":{"exists":true,"value":1,"type":4},)"
                     R"("HKCU\\Software\\App\\Parent":{"exists":false,)"
                     R"("created_top":"HKCU\\Software\\Keep"}}})"),
       "not a key above it"},
      {"RegDelKey file outside the backups folder",
       std::make_shared<RegDelKey>(R"(HKCU\Software\Evil)"),
       Record{{"existed", true},
              {"file", path_to_utf8(outside / "key_0123456789abcdef0123456789abcdef.reg")}},
       "not a key export"},
      {"RegDelKey file badly named", std::make_shared<RegDelKey>(R"(HKCU\Software\Evil)"),
       Record{{"existed", true}, {"file", in_backups_bad_name}}, "not a key export"},
      {"RegDelKey file with capital digits", std::make_shared<RegDelKey>(R"(HKCU\Software\Evil)"),
       Record{{"existed", true},
              {"file", path_to_utf8(data_dir(true) / "backups" /
                                            "key_0123456789ABCDEF0123456789ABCDEF.reg")}},
       "not a key export"},
      {"RegDelKey file reached through ..", std::make_shared<RegDelKey>(R"(HKCU\Software\Evil)"),
       Record{
           {"existed", true},
           {"file", path_to_utf8(data_dir(true) / "backups" / ".." / ".." / ".." / "elsewhere" /
                                         "key_0123456789abcdef0123456789abcdef.reg")}},
       "not a key export"},
      {"RegDelKey export of another tree", std::make_shared<RegDelKey>(R"(HKCU\Software\Evil)"),
       Record{{"existed", true}, {"file", run_export}},
       "holds the key \"hkcu\\\\software\\\\microsoft\\\\windows\\\\currentversion\\\\run\", "
       "which is not HKCU\\Software\\Evil or below it"},
      {"RegDelKey export entry whose path lies elsewhere",
       std::make_shared<RegDelKey>(R"(HKCU\Software\Evil)"),
       Record{{"existed", true}, {"file", path_elsewhere}}, "CurrentVersion\\\\Run\", which is not"},
      {"RegDelKey export of a key whose name only begins alike",
       std::make_shared<RegDelKey>(R"(HKCU\Software\Evil)"), Record{{"existed", true}, {"file", twin}},
       "eviltwin\", which is not"},
      {"RegDelKey export that is no export", std::make_shared<RegDelKey>(R"(HKCU\Software\Evil)"),
       Record{{"existed", true}, {"file", garbage}}, "cannot be read"},
      {"RegDelKey record with a member of another kind",
       std::make_shared<RegDelKey>(R"(HKCU\Software\Evil)"),
       Record{{"existed", true}, {"file", fitting}, {"created_top", nullptr}},
       "\"created_top\", which no record of this change has"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own store, so one that wrongly changes something cannot affect the next.
    auto b = seeded();
    const Json before = registry_state(*b);
    try {
      c.action->revert(*b, kCtx, reread(c.record));
      ADD_FAILURE() << "not refused";
    } catch (const BackendError& e) {
      // The prefix marks a refusal made by undo itself, apart from other errors of the backend.
      EXPECT_EQ(std::string(e.what()).rfind("Not undone: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
    // This matters most for RegEach, where a good entry can precede a bad one. In the case with a
    // foreign "created_top" the first entry would set V from 5 to 1; the store still holds 5
    // because all entries are checked first.
    EXPECT_EQ(registry_state(*b), before);
  }
}

// A value action's created keys stay, without a warning, when a value lies
// anywhere among them by then; empty keys beside or below do not keep them.
TEST(Reg, CreatedKeysGoUnlessAValueLiesInThem) {
  // Both passes build the same keys; they differ in one value, so that value alone decides whether
  // the tree stays.
  for (const bool value : {false, true}) {
    SCOPED_TRACE(value ? "a value in a key beside" : "empty keys beside and below");
    SimBackend b;
    b.key_create(R"(HKCU\Software)");
    const Json before = registry_state(b);
    Reg r(R"(HKCU\Software\App\Key)", "V", 1);
    Record bk = r.backup(b, kCtx);
    // Stops here if the premise fails: Beside and Below test something only while they lie in the
    // tree that the record names.
    ASSERT_EQ(bk["created_top"], R"(HKCU\Software\App)");
    r.apply(b, kCtx, bk);
    // One empty key goes below the action's own key and one beside it, neither of them known to
    // the record.
    b.key_create(R"(HKCU\Software\App\Key\Below)");
    b.key_create(R"(HKCU\Software\App\Beside\Deeper)");
    if (value) b.reg_set(R"(HKCU\Software\App\Beside\Deeper)", "X", std::string("x"), REG_SZ_T);
    r.revert(b, kCtx, reread(bk));
    // V is removed in both passes, whether or not the keys around it stay.
    EXPECT_FALSE(b.reg_get(R"(HKCU\Software\App\Key)", "V"));
    if (value) {
      // Even the empty key stays, as the tree is not thinned out around the value.
      EXPECT_TRUE(b.key_exists(R"(HKCU\Software\App\Key\Below)"));
      EXPECT_TRUE(b.reg_get(R"(HKCU\Software\App\Beside\Deeper)", "X"));
    } else {
      // The empty keys went with the tree, although the action had not made them.
      EXPECT_EQ(registry_state(b), before);
    }
  }
}

TEST(RegistryUndoValidation, FittingRecordsStillWork) {
  // Letter case of a recorded path does not matter.
  SimBackend b;
  b.key_create(R"(HKCU\Software)");
  Reg r(R"(HKCU\Software\App\Key)", "V", 1);
  // An empty object will do, because Reg::apply does not read its record.
  Record unused = Record::object();
  r.apply(b, kCtx, unused);
  // Written by hand without "key_existed", which undo does not need. hkcu\SOFTWARE\app has to be
  // recognised as the key above the path, and deleting it removes both created keys.
  r.revert(b, kCtx, Record::parse(R"({"exists":false,"created_top":"hkcu\\SOFTWARE\\app"})"));
  EXPECT_FALSE(b.key_exists(R"(HKCU\Software\App)"));

  // A key export naming the action's own key in another letter case, and
  // keys below it, is imported.
  test::TempDir tmp;
  const std::string gone = R"(HKCU\Software\Gone)";
  // The value lies one level down, so the export holds a key below the action's own as well.
  b.reg_set(gone + R"(\Sub)", "A", std::string("x"), REG_SZ_T);
  const Json before = registry_state(b);
  const auto file = data_dir(true) / "backups" / "key_0123456789abcdef0123456789abcdef.reg";
  // Exported under another spelling of the same key, so the import filter has to ignore letter
  // case.
  b.export_key(R"(hkcu\software\GONE)", file);
  b.key_delete_tree(gone);
  RegDelKey(gone).revert(b, kCtx, Record{{"existed", true}, {"file", path_to_utf8(file)}});
  // The key, its child and the value are back, in the spelling they had before.
  EXPECT_EQ(registry_state(b), before);
}

}  // namespace
}  // namespace vantrel
