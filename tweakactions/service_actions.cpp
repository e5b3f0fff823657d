#include "tweakactions/service_actions.h"

#include <regex>

#include "tweakactions/text_util.h"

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

void Service::apply(Backend& b, const MachineFacts&, Record& bk) const {
  if (!bk.is_object() || !bk.contains("start") || bk["start"].is_null()) return;
  b.reg_set(path, "Start", static_cast<std::uint64_t>(static_cast<std::uint32_t>(start)),
            REG_DWORD_T);
  if (start == 4) b.run(Command::list({"sc.exe", "stop", name}));
}

void Service::revert(Backend& b, const MachineFacts&, const Record& bk) const {
  if (!bk.is_object() || !bk.contains("start") || bk["start"].is_null()) return;
  const Json& s = bk["start"];
  if (!s.is_number_integer() || s.get<std::int64_t>() < 0 || s.get<std::int64_t>() > 0xFFFFFFFFll) {
    refuse_undo("the backup record for the service " + name + " holds " + detail::json_kind(s) +
                " as its start type, not a number from 0 to 4294967295.");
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

Task::Task(std::string path_, bool enable_) : path(std::move(path_)), enable(enable_) {}

std::optional<bool> Task::_state(Backend& b) const {
  const CmdResult r = b.run("schtasks /Query /TN \"" + path + "\" /XML");
  if (r.code == Backend::LAUNCH_FAILED) throw BackendError(r.out);
  if (r.code != 0) return std::nullopt;
  static const std::regex kEnabled("<Settings>[\\s\\S]*?<Enabled>(true|false)</Enabled>",
                                   std::regex::icase);
  std::smatch m;
  if (!std::regex_search(r.out, m, kEnabled)) return true;
  return detail::lower(m[1].str()) == "true";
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
    const std::string out = detail::trim(r.out);
    throw BackendError(out.empty() ? "schtasks failed" : out);
  }
}

void Task::revert(Backend& b, const MachineFacts&, const Record& bk) const {
  if (!bk.is_object() || !bk.contains("enabled") || bk["enabled"].is_null()) return;
  if (!bk["enabled"].is_boolean()) {
    refuse_undo("the backup record for the scheduled task " + path + " holds " +
                detail::json_kind(bk["enabled"]) + " as its state, not a flag.");
  }
  b.run(change_text(path, bk["enabled"].get<bool>()));
}

std::string Task::describe() const {
  return std::string("Scheduled task: ") + (enable ? "enable" : "disable") + " " + path;
}

}  // namespace vantrel
