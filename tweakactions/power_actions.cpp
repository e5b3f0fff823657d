#include "tweakactions/power_actions.h"

#include <cctype>
#include <map>
#include <regex>
#include <string_view>

#include "sysaccess/text_util.h"
#include "tweakactions/record_checks.h"

namespace vantrel {

using detail::refuse_undo;

namespace {

const std::regex& guid_rx() {
  static const std::regex rx(
      "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
  return rx;
}

std::optional<std::string> first_guid(const std::string& text) {
  std::smatch m;
  if (!std::regex_search(text, m, guid_rx())) return std::nullopt;
  return fold_case(m[0].str());
}

// Record texts end up on a command line that the command interpreter reads,
// so only plan identifiers may pass.
bool is_scheme(const Json& j) {
  if (!j.is_string()) return false;
  const auto s = j.get<std::string>();
  return s == "scheme_current" || detail::is_guid(s);
}

// A recorded value index: null (nullopt) or a number that fits 32 bits.
std::optional<std::uint64_t> index_of(const Record& bk, const char* key, const std::string& what) {
  if (!bk.contains(key) || bk[key].is_null()) return std::nullopt;
  const Json& v = bk[key];
  if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 0xFFFFFFFFll) {
    refuse_undo("the backup record for " + what + " holds " + detail::json_kind(v) + " as \"" +
                key + "\", not a value index.");
  }
  return v.get<std::uint64_t>();
}

std::string value_text(std::int64_t v) { return std::to_string(v); }

// The plans that Windows itself brings (Balanced, High performance, Power
// saver, and the hidden Ultimate Performance that copies are made from):
// no undo deletes one of them.
bool is_builtin_plan(const std::string& guid) {
  static constexpr const char* kBuiltin[] = {
      "381b4222-f694-41f0-9685-ff5bb260df2e",
      "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c",
      "a1841308-3541-4fab-bc81-f71556f20b4a",
      "e9a42b02-d5df-448d-aa00-03f14749eb61",
  };
  for (const char* b : kBuiltin) {
    if (fold_case(guid) == b) return true;
  }
  return false;
}

// The digits of a "0x" number that ends `line` (blanks after it allowed),
// as "0x([0-9a-fA-F]+)[ \t\r\f\v]*$" would capture them; read by hand,
// since a regular expression recurses per character in libstdc++ and the
// output comes from outside.
std::optional<std::string_view> line_final_hex(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && std::string_view(" \t\r\f\v").find(line[end - 1]) != std::string_view::npos) {
    --end;
  }
  std::size_t begin = end;
  while (begin > 0 && std::isxdigit(static_cast<unsigned char>(line[begin - 1]))) --begin;
  if (begin == end || begin < 2 || line.substr(begin - 2, 2) != "0x") return std::nullopt;
  return line.substr(begin, end - begin);
}

// The plans of "powercfg /list": GUID in lower case -> the name between the
// parentheses after it ("" when there is none). nullopt when the listing
// failed, or names no plan at all: a PC always has its active plan, so such
// an answer is no listing, and a plan missing from it is not known to be
// gone. Each line is scanned by hand, as the output comes from outside.
std::optional<std::map<std::string, std::string>> plan_names(Backend& b) {
  const CmdResult r = b.run("powercfg /list");
  if (r.code != 0) return std::nullopt;
  constexpr std::size_t kGuid = 36;
  std::map<std::string, std::string> out;
  const std::string_view text(r.out);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    for (std::size_t i = 0; i + kGuid <= line.size(); ++i) {
      if (!detail::is_guid(line.substr(i, kGuid))) continue;
      std::string_view rest = line.substr(i + kGuid);
      const std::size_t open = rest.find_first_not_of(" \t");
      const std::size_t close = rest.rfind(')');
      std::string name;
      if (open != std::string_view::npos && rest[open] == '(' && close != std::string_view::npos &&
          close > open) {
        name = std::string(rest.substr(open + 1, close - open - 1));
      }
      out.emplace(fold_case(line.substr(i, kGuid)), std::move(name));
      break;
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// What a powercfg run that failed said, for a message: its output, or its
// exit code when it said nothing.
std::string failure_text(const CmdResult& r) {
  const std::string said = utf8_prefix(strip_ascii_space(r.out), 200);
  return said.empty() ? "exit code " + std::to_string(r.code) : said;
}

}  // namespace

// ---- PowerSetting ----

PowerSetting::PowerSetting(std::string sub_, std::string setting_, std::optional<std::int64_t> ac_,
                           std::optional<std::int64_t> dc_)
    : sub(std::move(sub_)), setting(std::move(setting_)), ac(ac_), dc(dc_) {}

std::string PowerSetting::active(Backend& b) {
  const CmdResult r = b.run("powercfg /getactivescheme");
  return first_guid(r.out).value_or("scheme_current");
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> PowerSetting::_read(
    Backend& b, const std::string& scheme) const {
  const CmdResult r = b.run("powercfg /q " + scheme + " " + sub + " " + setting);
  if (r.code == Backend::LAUNCH_FAILED) throw BackendError(r.out);
  if (r.code != 0) return std::nullopt;
  // Line-final 0x numbers; the last two are the current AC and DC indexes.
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start <= r.out.size()) {
    std::size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    if (auto hex = line_final_hex(std::string_view(r.out).substr(start, end - start))) {
      found.emplace_back(*hex);
    }
    start = end + 1;
  }
  if (found.size() < 2) return std::nullopt;
  try {
    return std::make_pair(std::stoull(found[found.size() - 2], nullptr, 16),
                          std::stoull(found.back(), nullptr, 16));
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

Check PowerSetting::check(Backend& b, const MachineFacts&) const {
  auto v = _read(b, active(b));
  if (!v) return Check::NotHere;
  const bool ac_ok = !ac || (*ac >= 0 && static_cast<std::uint64_t>(*ac) == v->first);
  const bool dc_ok = !dc || (*dc >= 0 && static_cast<std::uint64_t>(*dc) == v->second);
  return ac_ok && dc_ok ? Check::Applied : Check::NotApplied;
}

Record PowerSetting::backup(Backend& b, const MachineFacts&) const {
  const std::string scheme = active(b);
  auto v = _read(b, scheme);
  Record r = Record::object();
  r["scheme"] = scheme;
  r["ac"] = v ? Json(v->first) : Json(nullptr);
  r["dc"] = v ? Json(v->second) : Json(nullptr);
  return r;
}

void PowerSetting::_set(Backend& b, const std::string& scheme, std::optional<std::int64_t> ac_v,
                        std::optional<std::int64_t> dc_v) const {
  const std::string tail = scheme + " " + sub + " " + setting + " ";
  if (ac_v) b.run("powercfg /setacvalueindex " + tail + std::to_string(*ac_v));
  if (dc_v) b.run("powercfg /setdcvalueindex " + tail + std::to_string(*dc_v));
  b.run("powercfg /setactive scheme_current");
}

void PowerSetting::apply(Backend& b, const MachineFacts&, Record& bk) const {
  if (!bk.is_object()) return;
  auto has = [&](const char* key) { return bk.contains(key) && !bk[key].is_null(); };
  if (!has("ac") && !has("dc")) return;
  if (!bk.contains("scheme") || !is_scheme(bk["scheme"])) {
    throw BackendError("The backup record for the power setting " + sub + "/" + setting +
                       " names no power plan.");
  }
  _set(b, bk["scheme"].get<std::string>(), ac, dc);
}

void PowerSetting::revert(Backend& b, const MachineFacts& ctx, const Record& bk) const {
  revert_except(b, ctx, bk, {});
}

std::string PowerSetting::_target_id(const std::string& scheme, const char* side) const {
  return "power:" + fold_case(scheme) + "/" + fold_case(sub) + "/" + fold_case(setting) + "/" +
         side;
}

std::vector<Target> PowerSetting::targets(const Record& bk) const {
  const std::string what = "the power setting " + sub + "/" + setting;
  std::optional<std::uint64_t> rec_ac, rec_dc;
  try {
    detail::require_shape(bk, {"scheme", "ac", "dc"}, what);
    rec_ac = index_of(bk, "ac", what);
    rec_dc = index_of(bk, "dc", what);
  } catch (const BackendError&) {
    return {};
  }
  if (!bk.contains("scheme") || !is_scheme(bk["scheme"])) return {};
  const std::string scheme = bk["scheme"].get<std::string>();
  std::vector<Target> out;
  if (ac && rec_ac) {
    out.push_back({.id = _target_id(scheme, "ac"),
                   .shown = what + " plugged in",
                   .at = {},
                   .fields = {"ac"},
                   .key = {}});
  }
  if (dc && rec_dc) {
    out.push_back({.id = _target_id(scheme, "dc"),
                   .shown = what + " on battery",
                   .at = {},
                   .fields = {"dc"},
                   .key = {}});
  }
  return out;
}

void PowerSetting::revert_except(Backend& b, const MachineFacts&, const Record& bk,
                                 const std::set<std::string>& held) const {
  const std::string what = "the power setting " + sub + "/" + setting;
  detail::require_shape(bk, {"scheme", "ac", "dc"}, what);
  const auto rec_ac = index_of(bk, "ac", what);
  const auto rec_dc = index_of(bk, "dc", what);
  if (!rec_ac && !rec_dc) return;
  if (!bk.contains("scheme") || !is_scheme(bk["scheme"])) {
    refuse_undo("the backup record for " + what +
                " names no power plan GUID or scheme_current; nothing was run.");
  }
  const std::string scheme = bk["scheme"].get<std::string>();
  // The recorded values go back whatever the plan holds now, as a registry
  // value does: a later change by hand, or a simulated PC that starts afresh
  // in every run, must not stop the undo.
  // A side that a later change still holds stays as that change set it.
  auto side = [&](bool sets, std::optional<std::uint64_t> v,
                  const char* name) -> std::optional<std::int64_t> {
    if (!sets || !v || held.count(_target_id(scheme, name))) return std::nullopt;
    return static_cast<std::int64_t>(*v);
  };
  const auto put_ac = side(ac.has_value(), rec_ac, "ac");
  const auto put_dc = side(dc.has_value(), rec_dc, "dc");
  if (!put_ac && !put_dc && !held.empty()) return;
  _set(b, scheme, put_ac, put_dc);
}

std::string PowerSetting::describe() const {
  std::string parts;
  if (ac) parts += "plugged in=" + value_text(*ac);
  if (dc) parts += (parts.empty() ? "" : ", ") + std::string("battery=") + value_text(*dc);
  return "Power setting " + sub + "/" + setting + ": " + parts;
}

// ---- PowerPlan ----

PowerPlan::PowerPlan(const std::string& base_guid, std::string label_, bool duplicate_)
    : base(fold_case(base_guid)), label(std::move(label_)), duplicate(duplicate_) {}

Check PowerPlan::check(Backend& b, const MachineFacts&) const {
  const std::string out = fold_case(b.run("powercfg /getactivescheme").out);
  if (out.find(fold_case(label)) != std::string::npos) return Check::Applied;
  if (!duplicate && out.find(base) != std::string::npos) return Check::Applied;
  return Check::NotApplied;
}

Record PowerPlan::backup(Backend& b, const MachineFacts&) const {
  Record r = Record::object();
  r["previous"] = PowerSetting::active(b);
  return r;
}

void PowerPlan::apply(Backend& b, const MachineFacts&, Record& bk) const {
  std::string target = base;
  if (duplicate) {
    const CmdResult r = b.run("powercfg /duplicatescheme " + base);
    const auto copy = first_guid(r.out);
    if (r.code != 0 || !copy) {
      throw BackendError("Could not create the " + label +
                         " plan: " + utf8_prefix(strip_ascii_space(r.out), 200));
    }
    target = *copy;
    b.run("powercfg /changename " + target + " \"" + label + "\"");
    bk["created"] = target;
  }
  const CmdResult r = b.run("powercfg /setactive " + target);
  if (r.code != 0) {
    throw BackendError("This PC does not have the " + label +
                       " plan (common on Modern Standby laptops).");
  }
}

void PowerPlan::revert(Backend& b, const MachineFacts& ctx, const Record& bk) const {
  revert_except(b, ctx, bk, {});
}

std::vector<Target> PowerPlan::targets(const Record& bk) const {
  try {
    _checked(bk);
  } catch (const BackendError&) {
    return {};
  }
  if (!bk.contains("previous") || !bk["previous"].is_string() ||
      bk["previous"].get<std::string>().empty()) {
    return {};
  }
  return {{.id = std::string(ACTIVE_PLAN),
           .shown = "the active power plan",
           .at = {},
           .fields = {"previous"},
           .key = {}}};
}

void PowerPlan::revert_except(Backend& b, const MachineFacts&, const Record& bk,
                              const std::set<std::string>& held) const {
  const auto [previous, created] = _checked(bk);
  // The plan a later switch made active stays active; a plan this tweak
  // created is still deleted, as that switch left it.
  if (!previous.empty() && !held.count(std::string(ACTIVE_PLAN))) {
    b.run("powercfg /setactive " + previous);
  }
  _delete_created(b, created);
}

std::pair<std::string, std::string> PowerPlan::_checked(const Record& bk) const {
  const std::string what = "the power plan " + label;
  detail::require_shape(bk, {"previous", "created"}, what);
  auto text = [&](const char* key) -> std::string {
    if (!bk.contains(key) || bk[key].is_null()) return "";
    if (!bk[key].is_string()) return "\x01";  // refused below
    return bk[key].get<std::string>();
  };
  const std::string previous = text("previous");
  const std::string created = text("created");
  if (!previous.empty() && !is_scheme(previous)) {
    refuse_undo("the backup record for " + what +
                " names no power plan GUID as the previous plan; nothing was run.");
  }
  if (!created.empty() && !detail::is_guid(created)) {
    refuse_undo("the backup record for " + what +
                " names no power plan GUID as the created plan; nothing was run.");
  }
  if (!created.empty()) {
    // Only the copying form ever makes a plan, and never one that was there
    // before: not the plan to switch back to, not the plan copied, not one
    // of Windows' own.
    const std::string c = fold_case(created);
    std::string why;
    if (!duplicate) {
      why = "this tweak switches plans and never creates one";
    } else if (c == fold_case(previous)) {
      why = "it is also the plan to switch back to";
    } else if (c == base) {
      why = "it is the plan this tweak copies";
    } else if (is_builtin_plan(c)) {
      why = "it is one of Windows' own plans";
    }
    if (!why.empty()) {
      refuse_undo("the backup record for " + what + " names the plan " + created +
                  " as created by it, but " + why + "; nothing was run.");
    }
  }
  return {previous, created};
}

void PowerPlan::_delete_created(Backend& b, const std::string& created) const {
  if (created.empty()) return;
  // The GUID alone does not show that the plan is still the copy: one the
  // user made or renamed since must survive the undo. Only the name that
  // apply gave it does.
  const auto plans = plan_names(b);
  if (!plans) {
    refuse_undo("the list of power plans could not be read, so the plan " + created +
                " made as " + label + " was kept.");
  }
  const auto it = plans->find(fold_case(created));
  if (it == plans->end()) return;  // deleted since
  if (!detail::iequal(it->second, label)) {
    refuse_undo("the power plan " + created + " is named " + detail::quoted(it->second) +
                ", not " + label + ", so it is no longer the copy this tweak made; it was kept.");
  }
  const CmdResult deleted = b.run("powercfg /delete " + created);
  if (deleted.code != 0) {
    refuse_undo("the power plan " + created + " made as " + label +
                " could not be deleted: " + failure_text(deleted));
  }
}

std::string PowerPlan::describe() const {
  return "Power plan: switch to " + label + (duplicate ? " (created from hidden plan)" : "");
}

}  // namespace vantrel
