#include "sysaccess/sim_backend.h"

namespace vantrel {

SimBackend::SimBackend(const std::optional<SimSeed>& seed) {
  if (!seed) return;
  appx.insert(seed->appx.begin(), seed->appx.end());
  for (const auto& [name, state] : seed->features) feats[name] = state;
  for (const auto& [name, start] : seed->services) {
    reg_set(R"(HKLM\SYSTEM\CurrentControlSet\Services\)" + name, "Start", start, REG_DWORD_T);
  }
  for (const auto& t : seed->tasks) tasks[t] = true;
}

std::string SimBackend::_k(const std::string& path) { return path; }
bool SimBackend::key_exists(const std::string&) { return false; }
void SimBackend::key_create(const std::string&) {}
std::optional<RegValue> SimBackend::reg_get(const std::string&, const std::string&) {
  return std::nullopt;
}
void SimBackend::reg_set(const std::string&, const std::string&, const RegData&, std::uint32_t) {}
void SimBackend::reg_del_value(const std::string&, const std::string&) {}
void SimBackend::key_delete_tree(const std::string&) {}
bool SimBackend::key_is_empty(const std::string&) { return false; }
bool SimBackend::tree_has_values(const std::string&) { return false; }
std::vector<std::string> SimBackend::subkeys(const std::string&) { return {}; }
void SimBackend::export_key(const std::string&, const std::filesystem::path&) {}
void SimBackend::import_file(const std::filesystem::path&) {}
CmdResult SimBackend::run(const Command& cmd, double) {
  record(cmd.joined());
  return {};
}
CmdResult SimBackend::ps(const std::string& script, double) {
  record("PS> " + script);
  return {};
}
std::set<std::string> SimBackend::appx_names(bool) { return appx; }
std::map<std::string, std::string> SimBackend::features(bool) { return feats; }
void SimBackend::record(const std::string& line) {
  std::lock_guard lock(commands_mu_);
  commands.push_back(line);
}
std::vector<std::string> SimBackend::commands_copy() const {
  std::lock_guard lock(commands_mu_);
  return commands;
}

}  // namespace vantrel
