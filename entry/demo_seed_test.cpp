#include "entry/demo_seed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "tweakactions/package_actions.h"
#include "tweakactions/service_actions.h"

namespace vantrel {
namespace {

using Services = std::vector<std::pair<std::string, std::uint64_t>>;

// The catalog's service names in order of first naming, and its task paths.
std::pair<std::vector<std::string>, std::vector<std::string>> named_in_catalog() {
  std::vector<std::string> services, tasks;
  for (const Tweak& t : TWEAKS()) {
    for (const auto& a : t.actions) {
      if (const auto* s = dynamic_cast<const Service*>(a.get())) {
        if (std::find(services.begin(), services.end(), s->name) == services.end()) {
          services.push_back(s->name);
        }
      }
      if (const auto* k = dynamic_cast<const Task*>(a.get())) tasks.push_back(k->path);
    }
  }
  return {services, tasks};
}

TEST(DemoSeed, EveryCatalogServiceAndTaskThenTheFixedValues) {
  const SimSeed seed = demo_seed();
  const auto named = named_in_catalog();
  const std::vector<std::string>& names = named.first;
  const std::vector<std::string>& tasks = named.second;
  Services want;
  for (const auto& n : names) want.emplace_back(n, 3);
  for (const auto& fixed : Services{{"DiagTrack", 2}, {"SysMain", 2}, {"WSearch", 2},
                                    {"Spooler", 2}, {"bthserv", 3}}) {
    auto it = std::find_if(want.begin(), want.end(),
                           [&](const auto& e) { return e.first == fixed.first; });
    if (it == want.end()) {
      want.push_back(fixed);
    } else {
      it->second = fixed.second;
    }
  }
  EXPECT_EQ(seed.services, want);
  EXPECT_EQ(seed.tasks, tasks);
  ASSERT_FALSE(seed.tasks.empty());
  EXPECT_EQ(seed.tasks.front(),
            R"(\Microsoft\Windows\Application Experience\Microsoft Compatibility Appraiser)");

  // The fixed values at the places the catalog gave them.
  auto at = [&](const std::string& n) {
    auto it = std::find_if(seed.services.begin(), seed.services.end(),
                           [&](const auto& e) { return e.first == n; });
    EXPECT_NE(it, seed.services.end()) << n;
    return std::pair<std::size_t, std::uint64_t>(it - seed.services.begin(), it->second);
  };
  auto names_at = [&](const std::string& n) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), n) - names.begin());
  };
  for (const char* n : {"WSearch", "Spooler"}) {
    EXPECT_EQ(at(n), (std::pair<std::size_t, std::uint64_t>(names_at(n), 2))) << n;
  }
  EXPECT_EQ(at("bthserv"), (std::pair<std::size_t, std::uint64_t>(names_at("bthserv"), 3)));
  EXPECT_EQ(at("MapsBroker"), (std::pair<std::size_t, std::uint64_t>(names_at("MapsBroker"), 3)));

  EXPECT_EQ(seed.appx,
            (std::vector<std::string>{"Microsoft.BingNews", "Microsoft.BingWeather",
                                      "Microsoft.GetHelp", "Clipchamp.Clipchamp",
                                      "Microsoft.WindowsCalculator", "king.com.CandyCrushSaga",
                                      "Microsoft.Copilot"}));
  EXPECT_EQ(seed.features, (std::vector<std::pair<std::string, std::string>>{
                               {"SMB1Protocol", "Disabled"},
                               {"NetFx3", "Disabled"},
                               {"TelnetClient", "Disabled"},
                               {"MicrosoftWindowsPowerShellV2Root", "Enabled"},
                               {"WorkFolders-Client", "Enabled"}}));
}

// Each seeded app is one that some removal tweak of the catalog matches.
TEST(DemoSeed, EverySeededAppHasItsRemovalTweak) {
  for (const auto& name : demo_seed().appx) {
    bool matched = false;
    for (const Tweak& t : TWEAKS()) {
      for (const auto& a : t.actions) {
        if (const auto* x = dynamic_cast<const Appx*>(a.get())) {
          matched = matched || x->_matches(name);
        }
      }
    }
    EXPECT_TRUE(matched) << name;
  }
}

TEST(DemoSeed, RulesOverAGivenList) {
  auto svc = [](const char* n, std::int64_t s) -> std::shared_ptr<const Action> {
    return std::make_shared<Service>(n, s);
  };
  auto task = [](const char* p) -> std::shared_ptr<const Action> {
    return std::make_shared<Task>(p);
  };
  const std::vector<Tweak> list = {
      {.id = "a", .cat = "services", .name = "A", .desc = "",
       .actions = {svc("Fax", 4), svc("Spooler", 4), task(R"(\T\One)")}},
      {.id = "b", .cat = "services", .name = "B", .desc = "", .actions = {svc("Fax", 3)},
       .os = "10"},
      {.id = "c", .cat = "tasks", .name = "C", .desc = "",
       .actions = {task(R"(\T\Two)"), task(R"(\T\One)")}, .os = "11"},
  };
  const SimSeed seed = demo_seed(list);
  EXPECT_EQ(seed.services, (Services{{"Fax", 3},
                                     {"Spooler", 2},
                                     {"DiagTrack", 2},
                                     {"SysMain", 2},
                                     {"WSearch", 2},
                                     {"bthserv", 3}}));
  EXPECT_EQ(seed.tasks, (std::vector<std::string>{R"(\T\One)", R"(\T\Two)", R"(\T\One)"}));
  EXPECT_EQ(seed.appx.size(), 7u);
  EXPECT_EQ(seed.features.size(), 5u);
}

TEST(DemoSeed, EveryCallIsFresh) {
  SimSeed one = demo_seed();
  const SimSeed two = demo_seed();
  EXPECT_EQ(one.services, two.services);
  EXPECT_EQ(one.tasks, two.tasks);
  EXPECT_EQ(one.appx, two.appx);
  EXPECT_EQ(one.features, two.features);
  one.appx.push_back("Extra.App");
  one.services.clear();
  EXPECT_EQ(demo_seed().appx.size(), 7u);
  EXPECT_EQ(two.appx.size(), 7u);

  // What a simulated PC does to its state does not reach the next seed.
  SimBackend sim(demo_seed());
  sim.appx.clear();
  sim.feats.clear();
  sim.tasks.clear();
  EXPECT_EQ(demo_seed().appx, two.appx);
  EXPECT_EQ(demo_seed().features, two.features);
  EXPECT_EQ(demo_seed().tasks, two.tasks);
}

// On the seeded PC no service or task tweak finds its service or task
// missing, whichever Windows version it fits.
TEST(DemoSeed, NoServiceOrTaskIsMissingOnTheSeededPc) {
  SimBackend sim(demo_seed());
  const MachineFacts ctx = simulated_facts();
  int checked = 0;
  for (const Tweak& t : TWEAKS()) {
    for (const auto& a : t.actions) {
      if (dynamic_cast<const Service*>(a.get()) || dynamic_cast<const Task*>(a.get())) {
        EXPECT_NE(a->check(sim, ctx), Check::NotHere) << t.id << ": " << a->describe();
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
  EXPECT_EQ(sim.reg_get(R"(HKLM\SYSTEM\CurrentControlSet\Services\WSearch)", "Start")->data,
            RegData(std::uint64_t{2}));
}

}  // namespace
}  // namespace vantrel
