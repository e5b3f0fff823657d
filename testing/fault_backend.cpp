#include "testing/fault_backend.h"

namespace vantrel::test {

FaultBackend::FaultBackend(std::unique_ptr<Backend> inner) : inner_(std::move(inner)) {}

void FaultBackend::fail_nth(const std::string& kind, int n, const std::string& message) {
  armed_.emplace(kind, std::make_pair(seen_[kind] + n, message));
}

int FaultBackend::count(const std::string& kind) const {
  int n = 0;
  for (const auto& c : calls) n += c == kind;
  return n;
}

void FaultBackend::hit(const std::string& kind) {
  calls.push_back(kind);
  int n = ++seen_[kind];
  auto [lo, hi] = armed_.equal_range(kind);
  for (auto it = lo; it != hi; ++it) {
    if (it->second.first == n) {
      std::string message = it->second.second;
      armed_.erase(it);
      throw BackendError(message);
    }
  }
}

bool FaultBackend::sim() const { return sim_answer ? *sim_answer : inner_->sim(); }

bool FaultBackend::key_exists(const std::string& path) {
  hit("key_exists");
  return inner_->key_exists(path);
}
std::optional<RegValue> FaultBackend::reg_get(const std::string& path, const std::string& name) {
  hit("reg_get");
  return inner_->reg_get(path, name);
}
void FaultBackend::reg_set(const std::string& path, const std::string& name, const RegData& value,
                           std::uint32_t rtype) {
  hit("reg_set");
  inner_->reg_set(path, name, value, rtype);
}
void FaultBackend::reg_del_value(const std::string& path, const std::string& name) {
  hit("reg_del_value");
  inner_->reg_del_value(path, name);
}
void FaultBackend::key_create(const std::string& path) {
  hit("key_create");
  inner_->key_create(path);
}
void FaultBackend::key_delete_tree(const std::string& path) {
  hit("key_delete_tree");
  inner_->key_delete_tree(path);
}
bool FaultBackend::key_is_empty(const std::string& path) {
  hit("key_is_empty");
  return inner_->key_is_empty(path);
}
bool FaultBackend::tree_has_values(const std::string& path) {
  hit("tree_has_values");
  return inner_->tree_has_values(path);
}
std::vector<std::string> FaultBackend::subkeys(const std::string& path) {
  hit("subkeys");
  return inner_->subkeys(path);
}
void FaultBackend::export_key(const std::string& path, const std::filesystem::path& file) {
  hit("export_key");
  inner_->export_key(path, file);
}
void FaultBackend::import_file(const std::filesystem::path& file, const KeyFilter& allowed) {
  hit("import_file");
  inner_->import_file(file, allowed);
}
void FaultBackend::check_import(const std::filesystem::path& file, const KeyFilter& allowed) {
  hit("check_import");
  inner_->check_import(file, allowed);
}
CmdResult FaultBackend::run(const Command& cmd, double timeout) {
  hit("run");
  return inner_->run(cmd, timeout);
}
CmdResult FaultBackend::ps(const std::string& script, double timeout) {
  hit("ps");
  scripts.push_back(script);
  if (ps_answer) return *ps_answer;
  return inner_->ps(script, timeout);
}
std::set<std::string> FaultBackend::appx_names(bool refresh) {
  hit("appx_names");
  return inner_->appx_names(refresh);
}
std::map<std::string, std::string> FaultBackend::features(bool refresh) {
  hit("features");
  return inner_->features(refresh);
}
void FaultBackend::invalidate() {
  hit("invalidate");
  inner_->invalidate();
}

}  // namespace vantrel::test
