#include "tweakactions/jobs.h"

#include <stdexcept>

#include "sysaccess/sim_backend.h"
#include "sysaccess/text_util.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSep = IS_WIN ? "\\" : "/";

std::string join_path(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : kSep) + p;
  return out;
}

// Path components in lower case, for comparisons.
std::vector<std::string> parts_of(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    const std::string s = path_to_utf8(part);
    if (!s.empty()) out.push_back(fold_case(s));
  }
  return out;
}

bool starts_with(const std::vector<std::string>& whole, const std::vector<std::string>& head) {
  if (head.size() > whole.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (whole[i] != head[i]) return false;
  }
  return true;
}

fs::path tidy(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

}  // namespace

std::uint64_t _mb(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1048576;
  std::uint64_t q = bytes / kMiB;
  const std::uint64_t r = bytes % kMiB;
  if (2 * r > kMiB || (2 * r == kMiB && (q & 1))) ++q;
  return q;
}

std::optional<std::string> _refusal(const fs::path& dir, SystemOps& ops) {
  if (!dir.is_absolute()) return "not an absolute path";
  // A linked top folder could be pointed anywhere between this check and the
  // removal; its own target is no temporary folder of Windows anyway.
  if (ops.is_link(dir)) return "a linked folder";
  std::vector<fs::path> forms = {tidy(dir)};
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(dir, ec);
  if (!ec) forms.push_back(tidy(resolved));
  // What the path finally names, short names and every link resolved, which
  // the lexical forms above cannot tell on Windows.
  if (auto final = ops.resolve(dir)) forms.push_back(tidy(*final));

  struct Guarded {
    std::vector<std::string> parts;
    std::string what;
  };
  std::vector<Guarded> guarded;
  auto guard = [&](const char* var, const std::string& what) {
    auto v = ops.env(var);
    if (!v || v->empty()) return;
    const fs::path p = tidy(path_from_utf8(*v));
    if (!p.is_absolute()) return;
    guarded.push_back({parts_of(p), what});
    if (auto final = ops.resolve(p)) guarded.push_back({parts_of(tidy(*final)), what});
  };
  guard("SystemRoot", "the Windows folder");
  guard("windir", "the Windows folder");
  for (const char* v : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "CommonProgramFiles",
                        "CommonProgramFiles(x86)", "CommonProgramW6432"}) {
    guard(v, "a program folder");
  }
  guard("ProgramData", "the ProgramData folder");
  guard("USERPROFILE", "a user profile folder");
  std::vector<std::vector<std::string>> profiles;  // the profiles folder, as written and resolved
  if (auto up = ops.env("USERPROFILE"); up && !up->empty()) {
    const fs::path p = tidy(path_from_utf8(*up));
    if (p.is_absolute() && p.has_parent_path()) {
      profiles.push_back(parts_of(p.parent_path()));
      if (auto final = ops.resolve(p.parent_path())) profiles.push_back(parts_of(tidy(*final)));
      for (const auto& pr : profiles) guarded.push_back({pr, "the user profiles folder"});
    }
  }

  for (const auto& form : forms) {
    const auto parts = parts_of(form);
    if (form.relative_path().empty()) return "a drive root";
    for (const auto& g : guarded) {
      if (parts == g.parts) return g.what;
    }
    for (const auto& g : guarded) {
      if (starts_with(g.parts, parts)) return "it holds " + g.what;
    }
    for (const auto& pr : profiles) {
      if (pr.size() > 1 && parts.size() == pr.size() + 1 && starts_with(parts, pr)) {
        return "a user profile folder";
      }
    }
  }
  return std::nullopt;
}

std::pair<std::uint64_t, std::uint64_t> _wipe_path(const fs::path& dir, SystemOps& ops) {
  if (!ops.exists(dir)) return {0, 0};
  std::uint64_t freed = 0, failed = 0;
  for (const auto& entry : ops.list(dir)) {
    try {
      std::uint64_t size = 0;
      if (ops.is_plain_folder(entry)) {
        size = ops.tree_size(entry);
        ops.remove_tree(entry);
      } else {
        size = ops.file_size(entry);
        ops.remove_entry(entry);
      }
      freed += size;
    } catch (const std::exception&) {
      ++failed;  // in use, read-only, access denied, vanished
    }
  }
  return {freed, failed};
}

std::pair<std::uint64_t, std::uint64_t> _wipe_dir_contents(const std::string& folder,
                                                           SystemOps& ops) {
  return _wipe_path(path_from_utf8(expand_vars(folder, ops)), ops);
}

namespace {

// Empties `dir` unless it is refused; a refusal is added to `refused`.
std::pair<std::uint64_t, std::uint64_t> guarded_wipe(const fs::path& dir, SystemOps& ops,
                                                     std::vector<std::string>& refused) {
  if (auto why = _refusal(dir, ops)) {
    refused.push_back(path_to_utf8(dir) + " (" + *why + ")");
    return {0, 0};
  }
  return _wipe_path(dir, ops);
}

std::string refusal_note(const std::vector<std::string>& refused) {
  if (refused.empty()) return "";
  std::string out = "; refused to empty ";
  for (std::size_t i = 0; i < refused.size(); ++i) out += (i ? ", " : "") + refused[i];
  return out;
}

}  // namespace

std::string job_clear_temp(Backend& b, const MachineFacts& ctx) {
  return job_clear_temp(b, ctx, default_system_ops());
}

std::string job_clear_temp(Backend& b, const MachineFacts&, SystemOps& ops) {
  if (b.sim()) return "sim";
  std::uint64_t freed = 0, failed = 0;
  std::vector<std::string> refused;
  auto add = [&](std::pair<std::uint64_t, std::uint64_t> r) {
    freed += r.first;
    failed += r.second;
  };
  // The TEMP value is already the environment's expansion: taken literally.
  if (auto temp = ops.env("TEMP"); temp && !temp->empty()) {
    add(guarded_wipe(path_from_utf8(*temp), ops, refused));
  }
  add(guarded_wipe(path_from_utf8(expand_vars(join_path({"%SystemRoot%", "Temp"}), ops)),
                   ops, refused));
  return "freed " + std::to_string(_mb(freed)) + " MB, " + std::to_string(failed) +
         " items in use were skipped" + refusal_note(refused);
}

std::string job_clear_wu_cache(Backend& b, const MachineFacts& ctx) {
  return job_clear_wu_cache(b, ctx, default_system_ops());
}

std::string job_clear_wu_cache(Backend& b, const MachineFacts&, SystemOps& ops) {
  if (b.sim()) return "sim";
  b.run(Command::list({"net", "stop", "wuauserv"}));
  b.run(Command::list({"net", "stop", "bits"}));
  std::vector<std::string> refused;
  std::pair<std::uint64_t, std::uint64_t> r;
  auto restart = [&] {
    b.run(Command::list({"net", "start", "bits"}));
    b.run(Command::list({"net", "start", "wuauserv"}));
  };
  try {
    r = guarded_wipe(path_from_utf8(expand_vars(
                         join_path({"%SystemRoot%", "SoftwareDistribution", "Download"}), ops)),
                     ops, refused);
  } catch (...) {
    restart();  // never leave Windows Update stopped
    throw;
  }
  restart();
  return "freed " + std::to_string(_mb(r.first)) + " MB" + refusal_note(refused);
}

std::string job_clear_thumbs(Backend& b, const MachineFacts& ctx) {
  return job_clear_thumbs(b, ctx, default_system_ops());
}

std::string job_clear_thumbs(Backend& b, const MachineFacts&, SystemOps& ops) {
  if (b.sim()) return "sim";
  const fs::path dir = path_from_utf8(
      expand_vars(join_path({"%LOCALAPPDATA%", "Microsoft", "Windows", "Explorer"}), ops));
  std::vector<fs::path> entries;
  try {
    entries = ops.list(dir);
  } catch (const std::exception&) {
    entries.clear();
  }
  std::uint64_t removed = 0;
  for (const auto& e : entries) {
    if (!wildcard_match("thumbcache_*.db", path_to_utf8(e.filename()))) continue;
    try {
      ops.remove_entry(e);
      ++removed;
    } catch (const std::exception&) {
      // in use: Windows clears it after a restart
    }
  }
  return "removed " + std::to_string(removed) +
         " cache files (files in use are cleared after restart)";
}

std::string job_clear_event_logs(Backend& b, const MachineFacts&) {
  if (b.sim()) return "sim";
  const CmdResult listing = b.run(Command::list({"wevtutil", "el"}));
  std::uint64_t cleared = 0;
  std::size_t start = 0;
  const std::string& out = listing.out;
  while (start < out.size()) {
    std::size_t end = out.find_first_of("\r\n", start);
    if (end == std::string::npos) end = out.size();
    const std::string name = strip_ascii_space(out.substr(start, end - start));
    start = end + 1;
    if (name.empty()) continue;
    const CmdResult r = b.run(Command::list({"wevtutil", "cl", name}));
    if (r.code == 0 && !r.timed_out) ++cleared;
  }
  return "cleared " + std::to_string(cleared) + " logs";
}

std::string job_restart_explorer(Backend& b, const MachineFacts&) {
  restart_explorer(b);
  return "done";
}

void restart_explorer(Backend& b) { restart_explorer(b, default_system_ops()); }

void restart_explorer(Backend& b, SystemOps& ops) {
  if (b.sim()) {
    if (auto* sim = dynamic_cast<SimBackend*>(&b)) sim->record("restart explorer");
    return;
  }
  b.run(Command::list({"taskkill", "/f", "/im", "explorer.exe"}));
  ops.start_detached("explorer.exe");
}

const std::vector<std::pair<std::string, JobFn>> JOBS = {
    {"clear_temp", [](Backend& b, const MachineFacts& c) { return job_clear_temp(b, c); }},
    {"clear_wu_cache", [](Backend& b, const MachineFacts& c) { return job_clear_wu_cache(b, c); }},
    {"clear_thumbs", [](Backend& b, const MachineFacts& c) { return job_clear_thumbs(b, c); }},
    {"clear_event_logs", job_clear_event_logs},
    {"restart_explorer", job_restart_explorer},
};

Py::Py(std::string func_name_, std::string label_)
    : func_name(std::move(func_name_)), label(std::move(label_)) {}

void Py::apply(Backend& b, const MachineFacts& ctx, Record& bk) const {
  for (const auto& [name, fn] : JOBS) {
    if (name != func_name) continue;
    const std::string msg = fn(b, ctx);
    if (!msg.empty()) bk["result"] = msg;
    return;
  }
  throw std::invalid_argument("'" + func_name + "'");
}

std::string Py::describe() const { return "One-time job: " + label; }

}  // namespace vantrel
