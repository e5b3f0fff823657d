#pragma once
// One-time jobs (clean-ups and the Explorer restart) and the Py action that
// runs one. Nothing a job does can be undone.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tweakactions/action.h"
#include "tweakactions/system_ops.h"

namespace vantrel {

// A job: given the backend and the facts, does its work and returns its
// message. Errors outside the per-entry handling pass up unchanged.
using JobFn = std::function<std::string(Backend&, const MachineFacts&)>;

// "clear_temp", "clear_wu_cache", "clear_thumbs", "clear_event_logs",
// "restart_explorer", in this order.
extern const std::vector<std::pair<std::string, JobFn>> JOBS;

// Runs the job `func_name`. Record: empty from backup; apply adds
// "result" = the job's message when it is not empty.
class Py : public Action {
 public:
  Py(std::string func_name, std::string label);

  std::string_view kind() const override { return "job"; }
  bool reversible() const override { return false; }
  // Throws std::invalid_argument "'<func_name>'" for a name JOBS lacks.
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  std::string describe() const override;

  const std::string func_name;
  const std::string label;
};

// (bytes freed, entries that failed) of emptying `folder`, a text that may
// hold environment references. Throws when the folder itself cannot be
// examined or listed.
std::pair<std::uint64_t, std::uint64_t> _wipe_dir_contents(const std::string& folder,
                                                           SystemOps& ops);
// The same for a path taken literally (no expansion).
std::pair<std::uint64_t, std::uint64_t> _wipe_path(const std::filesystem::path& dir,
                                                   SystemOps& ops);
// Why `dir` must not be emptied by a clean-up job (a drive root, the Windows
// folder, a program folder, ProgramData, a user profile or the profiles
// folder, or a folder holding one of them, or a relative path, or a folder
// that is itself a link or junction), compared as written and as
// ops.resolve finally names it; nullopt when it may be.
std::optional<std::string> _refusal(const std::filesystem::path& dir, SystemOps& ops);

// Megabytes of `bytes`, rounded to the nearest whole number, halves to even.
std::uint64_t _mb(std::uint64_t bytes);

// The jobs. The overloads without `ops` use default_system_ops().
std::string job_clear_temp(Backend& b, const MachineFacts& ctx);
std::string job_clear_temp(Backend& b, const MachineFacts& ctx, SystemOps& ops);
std::string job_clear_wu_cache(Backend& b, const MachineFacts& ctx);
std::string job_clear_wu_cache(Backend& b, const MachineFacts& ctx, SystemOps& ops);
std::string job_clear_thumbs(Backend& b, const MachineFacts& ctx);
std::string job_clear_thumbs(Backend& b, const MachineFacts& ctx, SystemOps& ops);
std::string job_clear_event_logs(Backend& b, const MachineFacts& ctx);
std::string job_restart_explorer(Backend& b, const MachineFacts& ctx);

// Ends File Explorer (taskkill) and starts a new explorer.exe without
// waiting. On the simulated PC it only records "restart explorer" in its
// commands. A start failure passes up (after Explorer was ended). Safe to
// call on the window thread while a background job uses the same backend.
void restart_explorer(Backend& b);
void restart_explorer(Backend& b, SystemOps& ops);

}  // namespace vantrel
