// What each action kind tells undo in any order: the targets whose prior
// state its record holds, where in the record that state lies, and a revert
// that leaves the held ones alone and puts back the rest.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sysaccess/sim_backend.h"
#include "sysaccess/text_util.h"
#include "testing/sim_state.h"
#include "testing/temp_dir.h"
#include "tweakactions/action_test_support.h"
#include "tweakactions/power_actions.h"
#include "tweakactions/registry_actions.h"
#include "tweakactions/service_actions.h"

namespace vantrel {
namespace {

constexpr const char* HIGH_PERF = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
constexpr const char* SUB = "238c9fa8-0aad-41ed-83f4-97be242c8f20";
constexpr const char* SETTING = "29f6c1db-86da-48c5-9fdb-f2b67b1f44da";
constexpr const char* TASK = R"(\Microsoft\Windows\Test\Task)";
const std::string IFACES = R"(HKLM\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)";

SimSeed seed() {
  SimSeed s;
  s.services = {{"DiagTrack", 2}};
  s.tasks = {TASK};
  return s;
}

void prepare(SimBackend& b) {
  b.reg_set(R"(HKCU\Software\Other)", "Keep", std::uint64_t{1}, REG_DWORD_T);
  b.reg_set(IFACES + R"(\{aaa})", "TcpAckFrequency", std::uint64_t{2}, REG_DWORD_T);
  b.schemes[HIGH_PERF] = "High performance";
  b.power[{SimBackend::BALANCED, SUB, SETTING}] = {5, 6};
}

// Per kind: the target ids of a fresh record, the state members they name,
// and that a revert holding every target changes nothing while one holding
// none puts the PC back, each on its own copy of the PC.
TEST(Targets, EachKindNamesItsTargetsAndLeavesHeldOnesAlone) {
  const std::string key = R"(HKCU\Software\VantrelTest\New)";
  struct Case {
    const char* name;
    std::shared_ptr<const Action> action;
    std::vector<std::string> ids;
    std::vector<std::vector<std::string>> fields;
  } cases[] = {
      {"a new value under a new key",
       std::make_shared<Reg>(key, "V", 1),
       {"reg:hkcu\\software\\vantreltest\\new" + std::string(1, '\0') + "v",
        "key:hkcu\\software\\vantreltest"},
       {{"exists", "value", "type"}, {}}},
      {"a value that was there",
       std::make_shared<Reg>(R"(HKCU\Software\Other)", "Keep", 0),
       {"reg:hkcu\\software\\other" + std::string(1, '\0') + "keep"},
       {{"exists", "value", "type"}}},
      {"a new key", std::make_shared<RegKey>(key), {"key:hkcu\\software\\vantreltest"}, {{}}},
      {"every interface",
       std::make_shared<RegEach>(IFACES, "TcpAckFrequency", 1),
       {"reg:" + target_key(IFACES + R"(\{aaa})") + std::string(1, '\0') + "tcpackfrequency"},
       {{"exists", "value", "type"}}},
      {"a service", std::make_shared<Service>("DiagTrack", 4), {"service:diagtrack"}, {{"start"}}},
      {"a task", std::make_shared<Task>(TASK, false), {"task:" + fold_case(TASK)}, {{"enabled"}}},
      {"a power setting",
       std::make_shared<PowerSetting>(SUB, SETTING, 0, 0),
       {std::string("power:") + SimBackend::BALANCED + "/" + SUB + "/" + SETTING + "/ac",
        std::string("power:") + SimBackend::BALANCED + "/" + SUB + "/" + SETTING + "/dc"},
       {{"ac"}, {"dc"}}},
      {"a plan switch",
       std::make_shared<PowerPlan>(HIGH_PERF, "High performance"),
       {"plan:active"},
       {{"previous"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool hold_all : {true, false}) {
      vantrel::test::TempDir tmp;
      SimBackend b(seed());
      prepare(b);
      const std::string before = vantrel::test::pc_state(b);
      Record bk = c.action->backup(b, {});
      c.action->apply(b, {}, bk);
      const std::string after = vantrel::test::pc_state(b);
      ASSERT_NE(after, before);
      bk = test::reread(bk);
      const std::vector<Target> targets = c.action->targets(bk);
      std::vector<std::string> ids;
      std::set<std::string> held;
      for (const Target& t : targets) {
        ids.push_back(t.id);
        if (hold_all) held.insert(t.id);
      }
      EXPECT_EQ(ids, c.ids);
      for (std::size_t i = 0; i < targets.size() && i < c.fields.size(); ++i) {
        EXPECT_EQ(targets[i].fields, c.fields[i]) << targets[i].id;
      }
      c.action->revert_except(b, {}, bk, held);
      EXPECT_EQ(vantrel::test::pc_state(b), hold_all ? after : before);
    }
  }
}

// A record revert would refuse names no target, so that no later change
// takes over a state that could never be put back; nor does a record of a
// change that changed nothing.
TEST(Targets, RefusedAndEmptyRecordsNameNone) {
  const Reg reg(R"(HKCU\Software\A\B)", "V", 1);
  const Service svc("DiagTrack", 4);
  const Task task(TASK, false);
  const PowerSetting power(SUB, SETTING, 0);
  const PowerPlan plan(HIGH_PERF, "High performance");
  struct Case {
    const char* name;
    const Action& action;
    Record record;
  } cases[] = {
      {"value, no say whether it existed", reg, {{"created_top", nullptr}}},
      {"value, a created key not above it",
       reg,
       {{"exists", false}, {"created_top", R"(HKCU\Software\Elsewhere)"}}},
      {"service, start no number", svc, {{"start", "two"}}},
      {"service that was not there", svc, {{"start", nullptr}}},
      {"service, another member", svc, {{"start", 2}, {"more", 1}}},
      {"task that was not there", task, {{"enabled", nullptr}}},
      {"power, no plan", power, {{"scheme", "x"}, {"ac", 1}, {"dc", 1}}},
      {"power, nothing read",
       power,
       {{"scheme", "scheme_current"}, {"ac", nullptr}, {"dc", nullptr}}},
      {"plan, no plan before", plan, {{"previous", "not a plan"}}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.action.targets(c.record).empty()) << c.name;
  }
}

}  // namespace
}  // namespace vantrel
