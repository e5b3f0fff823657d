#include "catalog/catalog.h"

#include <algorithm>

#include "catalog/catalog_build.h"

namespace vantrel {

const std::vector<std::pair<std::string, std::string>> CATEGORIES = {
    {"privacy", "Privacy & Telemetry"},
    {"permissions", "App Permissions"},
    {"ai", "Copilot, Recall & Search"},
    {"ads", "Ads, Tips & Suggestions"},
    {"update", "Windows Update"},
    {"perf", "Performance & Memory"},
    {"gaming", "Gaming & Graphics"},
    {"power", "CPU & Power"},
    {"network", "Network"},
    {"storage", "Storage & File System"},
    {"explorer", "File Explorer"},
    {"taskbar", "Taskbar & Start"},
    {"context", "Right-Click Menu"},
    {"visual", "Visual Effects & Look"},
    {"notify", "Notifications & Sound"},
    {"input", "Mouse & Keyboard"},
    {"boot", "Boot, Shutdown & Crash"},
    {"logon", "Sign-in & Lock Screen"},
    {"edge", "Microsoft Edge"},
    {"security", "Security Hardening"},
    {"expert", "Expert: Lower Security"},
    {"services", "Services"},
    {"tasks", "Scheduled Tasks"},
    {"apps", "Remove Built-in Apps"},
    {"features", "Windows Features"},
    {"misc", "Other Settings"},
    {"maint", "Clean-up & Repair (one-time)"},
};

const std::map<std::string, std::string> CAT_NAMES(CATEGORIES.begin(), CATEGORIES.end());

const std::vector<std::pair<std::string, std::string>> PRESETS = {
    {"recommended", "Recommended (safe)"},
    {"privacy", "Privacy max (safe)"},
    {"gaming", "Gaming"},
    {"workstation", "Shop / workstation"},
};

namespace catalog {

void add(std::vector<Tweak>& out, std::string id, std::string cat, std::string name,
         std::string desc, Actions actions, Opts opts) {
  out.push_back(Tweak{.id = std::move(id),
                      .cat = std::move(cat),
                      .name = std::move(name),
                      .desc = std::move(desc),
                      .actions = std::move(actions),
                      .tier = std::move(opts.tier),
                      .os = std::move(opts.os),
                      .reboot = std::move(opts.reboot),
                      .rec = opts.rec,
                      .tags = std::move(opts.tags),
                      .warn = std::move(opts.warn),
                      .oneshot = opts.oneshot,
                      .note = std::move(opts.note)});
}

namespace {

std::vector<Tweak> build() {
  std::vector<Tweak> t;
  t.reserve(463);
  add_privacy_permissions(t);
  add_ai_ads_update(t);
  add_perf_gaming_power(t);
  add_network_storage_explorer(t);
  add_taskbar_visual_input(t);
  add_boot_security_expert(t);
  add_services_apps_maint(t);
  return t;
}

}  // namespace
}  // namespace catalog

const std::vector<Tweak>& TWEAKS() {
  // A throwing build leaves the static uninitialised, so every later call
  // raises the same error again instead of seeing half a catalog.
  static const std::vector<Tweak> tweaks = catalog::build();
  return tweaks;
}

std::vector<std::string> preset_ids(const std::vector<Tweak>& tweaks, const std::string& name,
                                     const MachineFacts* info) {
  std::vector<const Tweak*> pool;
  for (const Tweak& t : tweaks) {
    if (info == nullptr || t.fits(*info)) pool.push_back(&t);
  }
  auto has = [](const Tweak& t, const char* tag) { return t.tags.count(tag) > 0; };
  auto recommended = [&] {
    std::vector<std::string> ids;
    for (const Tweak* t : pool) {
      if (t->rec && t->tier == "safe") ids.push_back(t->id);
    }
    return ids;
  };
  std::vector<std::string> ids;
  if (name == "recommended") return recommended();
  if (name == "privacy") {
    static const std::set<std::string> cats = {"privacy", "ai", "ads", "tasks"};
    for (const Tweak* t : pool) {
      bool topic = has(*t, "privacy") || has(*t, "ads") || cats.count(t->cat) > 0;
      if (topic && t->tier == "safe" && !t->oneshot) ids.push_back(t->id);
    }
    return ids;
  }
  if (name == "gaming") {
    static const std::set<std::string> left_out = {"gamebar_off", "fso_off", "plan_high",
                                                   "large_cache"};
    for (const Tweak* t : pool) {
      if (has(*t, "gaming") && (t->tier == "safe" || t->tier == "moderate") && !t->oneshot &&
          t->cat != "apps" && t->cat != "services" && left_out.count(t->id) == 0) {
        ids.push_back(t->id);
      }
    }
    return ids;
  }
  if (name == "workstation") {
    ids = recommended();
    for (const char* extra :
         {"plan_high", "pw_pcie_aspm", "fg_priority", "sys_responsive", "fth_off", "net_throttle"}) {
      bool present = std::any_of(pool.begin(), pool.end(),
                                 [&](const Tweak* t) { return t->id == extra; });
      if (present) ids.emplace_back(extra);
    }
    return ids;
  }
  return ids;
}

std::vector<std::string> preset_ids(const std::string& name, const MachineFacts* info) {
  return preset_ids(TWEAKS(), name, info);
}

}  // namespace vantrel
