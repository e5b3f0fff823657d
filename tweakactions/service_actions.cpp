#include "tweakactions/service_actions.h"

#include <string_view>

#include "sysaccess/text_util.h"
#include "tweakactions/record_checks.h"

namespace vantrel {

using detail::refuse_undo;

const std::map<std::int64_t, std::string> Service::NAMES = {
    {2, "Automatic"}, {3, "Manual"}, {4, "Disabled"}};

Service::Service(std::string name_, std::int64_t start_)
    : name(std::move(name_)),
      start(start_),
      path(R"(HKLM\SYSTEM\CurrentControlSet\Services\)" + name) {}

Check Service::check(Backend& b, const MachineFacts&) const {
  auto v = b.reg_get(path, "Start");
  if (!v) return Check::NotHere;
  const auto* n = std::get_if<std::uint64_t>(&v->data);
  return (n && start >= 0 && *n == static_cast<std::uint64_t>(start)) ? Check::Applied
                                                                      : Check::NotApplied;
}

Record Service::backup(Backend& b, const MachineFacts&) const {
  auto v = b.reg_get(path, "Start");
  Record r = Record::object();
  if (!v) {
    r["start"] = nullptr;
  } else if (const auto* n = std::get_if<std::uint64_t>(&v->data)) {
    r["start"] = *n;
  } else {
    // A "Start" that is no number: keep its JSON form, which revert refuses
    // to write back as a DWORD.
    r["start"] = _jsonable(v->data, v->type);
  }
  return r;
}

namespace {

// A recorded start type that revert can write back as a DWORD.
bool restorable(const Json& s) {
  return s.is_number_integer() && s.get<std::int64_t>() >= 0 &&
         s.get<std::int64_t>() <= 0xFFFFFFFFll;
}

}  // namespace

void Service::apply(Backend& b, const MachineFacts&, Record& bk) const {
  if (!bk.is_object() || !bk.contains("start") || bk["start"].is_null()) return;
  // Overwriting a "Start" that no DWORD can restore would lose it for good.
  if (!restorable(bk["start"])) {
    throw BackendError("Service " + name +
                       " left unchanged: its start type is not a number from 0 to 4294967295, "
                       "so it could not be put back: " +
                       path + "\\Start");
  }
  b.reg_set(path, "Start", static_cast<std::uint64_t>(static_cast<std::uint32_t>(start)),
            REG_DWORD_T);
  if (start == 4) b.run(Command::list({"sc.exe", "stop", name}));
}

void Service::revert(Backend& b, const MachineFacts& ctx, const Record& bk) const {
  revert_except(b, ctx, bk, {});
}

std::vector<Target> Service::targets(const Record& bk) const {
  if (!bk.is_object() || bk.size() != 1 || !bk.contains("start") || !restorable(bk["start"])) {
    return {};
  }
  return {{.id = "service:" + fold_case(name),
           .shown = "the start type of the service " + name,
           .at = {},
           .fields = {"start"},
           .key = {}}};
}

void Service::revert_except(Backend& b, const MachineFacts&, const Record& bk,
                            const std::set<std::string>& held) const {
  detail::require_shape(bk, {"start"}, "the service " + name);
  if (!bk.contains("start") || bk["start"].is_null()) return;
  const Json& s = bk["start"];
  if (!restorable(s)) {
    refuse_undo("the backup record for the service " + name + " holds " + detail::json_kind(s) +
                " as its start type, not a number from 0 to 4294967295.");
  }
  if (held.count("service:" + fold_case(name))) return;
  // reg_set would create the key of a service uninstalled since: a stray
  // key holding nothing but "Start" where the service was.
  if (!b.key_exists(path)) {
    refuse_undo("the service " + name + " is no longer installed (" + path +
                " is gone); nothing was written.");
  }
  const auto saved = s.get<std::uint64_t>();
  b.reg_set(path, "Start", saved, REG_DWORD_T);
  if (saved == 2) b.run(Command::list({"sc.exe", "start", name}));
}

std::string Service::describe() const {
  auto it = NAMES.find(start);
  return "Service: " + name + " -> " + (it != NAMES.end() ? it->second : std::to_string(start));
}

// ---- Task ----

namespace {

// The first <Enabled>true</Enabled> or <Enabled>false</Enabled> anywhere
// after the first <Settings>, letter case ignored; nullopt when there is
// none. Searched by hand: a regular expression over a task's whole XML
// recurses once per character in libstdc++ and overflows the stack on the
// long outputs that real tasks give.
std::optional<bool> settings_enabled(const std::string& out) {
  std::string text = out;  // ASCII letters only, as the tags are
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto settings = text.find("<settings>");
  if (settings == std::string::npos) return std::nullopt;
  static const std::string kOpen = "<enabled>";
  for (auto at = text.find(kOpen, settings); at != std::string::npos;
       at = text.find(kOpen, at + 1)) {
    const std::string_view rest = std::string_view(text).substr(at + kOpen.size());
    if (rest.starts_with("true</enabled>")) return true;
    if (rest.starts_with("false</enabled>")) return false;
  }
  return std::nullopt;
}

}  // namespace

Task::Task(std::string path_, bool enable_) : path(std::move(path_)), enable(enable_) {}

std::optional<bool> Task::_state(Backend& b) const {
  const CmdResult r = b.run("schtasks /Query /TN \"" + path + "\" /XML");
  if (r.code == Backend::LAUNCH_FAILED) throw BackendError(r.out);
  if (r.code != 0) return std::nullopt;
  return settings_enabled(r.out).value_or(true);
}

Check Task::check(Backend& b, const MachineFacts&) const {
  auto s = _state(b);
  if (!s) return Check::NotHere;
  return *s == enable ? Check::Applied : Check::NotApplied;
}

Record Task::backup(Backend& b, const MachineFacts&) const {
  auto s = _state(b);
  Record r = Record::object();
  r["enabled"] = s ? Json(*s) : Json(nullptr);
  return r;
}

namespace {
std::string change_text(const std::string& path, bool enable) {
  return "schtasks /Change /TN \"" + path + "\" /" + (enable ? "Enable" : "Disable");
}
}  // namespace

void Task::apply(Backend& b, const MachineFacts&, Record& bk) const {
  if (!bk.is_object() || !bk.contains("enabled") || bk["enabled"].is_null()) return;
  const CmdResult r = b.run(change_text(path, enable));
  if (r.code != 0) {
    const std::string out = strip_ascii_space(r.out);
    throw BackendError(out.empty() ? "schtasks failed" : out);
  }
}

void Task::revert(Backend& b, const MachineFacts& ctx, const Record& bk) const {
  revert_except(b, ctx, bk, {});
}

std::vector<Target> Task::targets(const Record& bk) const {
  if (!bk.is_object() || bk.size() != 1 || !bk.contains("enabled") || !bk["enabled"].is_boolean()) {
    return {};
  }
  return {{.id = "task:" + fold_case(path),
           .shown = "the scheduled task " + path,
           .at = {},
           .fields = {"enabled"},
           .key = {}}};
}

void Task::revert_except(Backend& b, const MachineFacts&, const Record& bk,
                         const std::set<std::string>& held) const {
  detail::require_shape(bk, {"enabled"}, "the scheduled task " + path);
  if (!bk.contains("enabled") || bk["enabled"].is_null()) return;
  if (!bk["enabled"].is_boolean()) {
    refuse_undo("the backup record for the scheduled task " + path + " holds " +
                detail::json_kind(bk["enabled"]) + " as its state, not a flag.");
  }
  if (held.count("task:" + fold_case(path))) return;
  b.run(change_text(path, bk["enabled"].get<bool>()));
}

std::string Task::describe() const {
  return std::string("Scheduled task: ") + (enable ? "enable" : "disable") + " " + path;
}

}  // namespace vantrel
