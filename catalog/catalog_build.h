#pragma once
// What the catalog's source files use to write their rows: `add`, the key
// abbreviations and one short maker per action kind. Only the catalog itself
// includes this.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/tweak.h"
#include "tweakactions/command_actions.h"
#include "tweakactions/jobs.h"
#include "tweakactions/package_actions.h"
#include "tweakactions/power_actions.h"
#include "tweakactions/registry_actions.h"
#include "tweakactions/service_actions.h"

namespace vantrel::catalog {

using ActionPtr = std::shared_ptr<const Action>;
using Actions = std::vector<ActionPtr>;

// The keyword fields of a row, in the order the rows write them, so a row can
// name them with designated initializers: {.tier = "moderate", .tags = {...}}.
struct Opts {
  std::string tier = "safe";
  std::string os = "both";
  std::string reboot = "none";
  bool rec = false;
  std::set<std::string> tags{};
  std::string warn{};
  bool oneshot = false;
  std::string note{};
};

// Appends one tweak to `out`. Checks nothing.
void add(std::vector<Tweak>& out, std::string id, std::string cat, std::string name,
         std::string desc, Actions actions, Opts opts = {});

// Key abbreviations.
inline const std::string ADV = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";
inline const std::string EXP = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer)";
inline const std::string CDM = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)";
inline const std::string PW = R"(HKLM\SOFTWARE\Policies\Microsoft\Windows)";
inline const std::string PWU = R"(HKCU\Software\Policies\Microsoft\Windows)";
inline const std::string SYSPOL = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System)";
inline const std::string MM = R"(HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)";
inline const std::string FS = R"(HKLM\SYSTEM\CurrentControlSet\Control\FileSystem)";
inline const std::string WU = R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate)";
inline const std::string SRCH = R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\Windows Search)";
inline const std::string EDGE = R"(HKLM\SOFTWARE\Policies\Microsoft\Edge)";
inline const std::string DESK = R"(HKCU\Control Panel\Desktop)";
inline const std::string TCPIP = R"(HKLM\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters)";
inline const std::string MMCSS = R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)";
inline const std::string DEF = R"(HKLM\SOFTWARE\Policies\Microsoft\Windows Defender)";
inline const std::string BLOCKED = R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Shell Extensions\Blocked)";
inline const std::string CS = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\CapabilityAccessManager\ConsentStore)";
inline const std::string NSET = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Notifications\Settings)";

// Power subgroup GUIDs.
inline const std::string SUB_PROC = "54533251-82be-4824-96c1-47b60b740d00";
inline const std::string SUB_SLEEP = "238c9fa8-0aad-41ed-83f4-97be242c8f20";
inline const std::string SUB_DISK = "0012ee47-9041-4b5d-9b77-535fba8b1442";
inline const std::string SUB_USB = "2a737441-1930-4402-8d77-b2bebba308a3";
inline const std::string SUB_PCIE = "501a4d13-42af-4429-9fd1-a8218c268e20";
inline const std::string SUB_WIFI = "19cbb8fa-5279-450e-9fac-8a3d5fedd0c1";
inline const std::string SUB_DISPLAY = "7516b95f-f776-4464-8c53-06167f40cc99";
inline const std::string SUB_NONE = "fea3413e-7e05-4911-9a71-700331f1c294";

// A command without an undo command.
inline const std::optional<std::string> ONE_WAY = std::nullopt;

// One maker per action kind, arguments in the order the rows write them.
// The value's type is always explicit at the call: reg(k, n, 0) is a DWORD,
// reg(k, n, "0", "SZ") a text.
inline ActionPtr reg(std::string path, std::string name, RegInput value,
                     std::string rtype = "DWORD") {
  return std::make_shared<Reg>(std::move(path), std::move(name), std::move(value), std::move(rtype));
}
inline ActionPtr regkey(std::string path) { return std::make_shared<RegKey>(std::move(path)); }
inline ActionPtr regdelkey(std::string path) { return std::make_shared<RegDelKey>(std::move(path)); }
// `prefix` empty: every child of `parent`.
inline ActionPtr regeach(std::string parent, std::string prefix, std::string name, RegInput value,
                         std::string rtype = "DWORD") {
  return std::make_shared<RegEach>(std::move(parent), std::move(name), std::move(value),
                                   std::move(rtype), std::move(prefix));
}
inline ActionPtr service(std::string name, std::int64_t start) {
  return std::make_shared<Service>(std::move(name), start);
}
inline ActionPtr task_disable(std::string path) { return std::make_shared<Task>(std::move(path), false); }
inline ActionPtr task_enable(std::string path) { return std::make_shared<Task>(std::move(path), true); }
inline ActionPtr cmd(std::string apply, std::optional<std::string> undo,
                     std::vector<std::int64_t> ok_codes = {0}) {
  return std::make_shared<Cmd>(std::move(apply), std::move(undo), nullptr, std::move(ok_codes));
}
inline ActionPtr ps(std::string script, std::optional<std::string> undo) {
  return std::make_shared<PS>(std::move(script), std::move(undo));
}
inline ActionPtr power(std::string sub, std::string setting, std::optional<std::int64_t> ac,
                       std::optional<std::int64_t> dc = std::nullopt) {
  return std::make_shared<PowerSetting>(std::move(sub), std::move(setting), ac, dc);
}
inline ActionPtr plan(const std::string& base_guid, std::string label, bool duplicate = false) {
  return std::make_shared<PowerPlan>(base_guid, std::move(label), duplicate);
}
inline ActionPtr appx(std::string pattern) { return std::make_shared<Appx>(std::move(pattern)); }
inline ActionPtr feature_on(std::string name) { return std::make_shared<Feature>(std::move(name), true); }
inline ActionPtr feature_off(std::string name) { return std::make_shared<Feature>(std::move(name), false); }
inline ActionPtr job(std::string func_name, std::string label) {
  return std::make_shared<Py>(std::move(func_name), std::move(label));
}

// The rows of each group of categories, appended in catalog order.
void add_privacy_permissions(std::vector<Tweak>& out);        // privacy, permissions
void add_ai_ads_update(std::vector<Tweak>& out);              // ai, ads, update, wu_off
void add_perf_gaming_power(std::vector<Tweak>& out);          // perf, gaming, power
void add_network_storage_explorer(std::vector<Tweak>& out);   // network, storage, explorer
void add_taskbar_visual_input(std::vector<Tweak>& out);       // taskbar, context, visual, notify, input
void add_boot_security_expert(std::vector<Tweak>& out);       // boot, logon, edge, security, expert
void add_services_apps_maint(std::vector<Tweak>& out);        // services, tasks, apps, features, misc, maint

}  // namespace vantrel::catalog
