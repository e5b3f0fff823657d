/*
 * Compares registry paths and GUIDs from a backup record and turns a bad record into an exception.
 * Paths are split into components and compared pairwise through iequal, so a match cannot end
 * inside a name. The shape check raises its errors through refuse_undo, which gives them their
 * common prefix.
 */
#include "tweakactions/record_checks.h"

#include <cctype>

#include "sysaccess/text_util.h"

namespace vantrel::detail {

bool iequal(std::string_view a, std::string_view b) { return fold_case(a) == fold_case(b); }

bool is_key_prefix(const std::string& top, const std::string& path) {
  const auto t = key_components(top);
  const auto p = key_components(path);
  // Also keeps p[i] in the loop within range.
  if (t.size() < 2 || t.size() > p.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].empty() || !iequal(t[i], p[i])) return false;
  }
  return true;
}

bool is_direct_child(const std::string& child, const std::string& parent) {
  const auto c = key_components(child);
  const auto p = key_components(parent);
  // The size test comes first, so c has at least one component when back() is called.
  if (c.size() != p.size() + 1 || c.back().empty()) return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!iequal(c[i], p[i])) return false;
  }
  return true;
}

bool is_guid(std::string_view s) {
  static constexpr int kGroups[] = {8, 4, 4, 4, 12};
  std::size_t i = 0;
  for (int g = 0; g < 5; ++g) {
    if (g > 0) {
      if (i >= s.size() || s[i] != '-') return false;
      ++i;
    }
    for (int k = 0; k < kGroups[g]; ++k, ++i) {
      // The cast matters: isxdigit is undefined for negative char values.
      if (i >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
  }
  // Anything after the last group fails, so only exactly 36 characters pass.
  return i == s.size();
}

void refuse_undo(const std::string& why) { throw BackendError("Not undone: " + why); }

std::string json_kind(const Json& j) {
  if (j.is_null()) return "null";
  if (j.is_boolean()) return "a flag";
  if (j.is_number()) return "a number";
  if (j.is_string()) return "a text";
  if (j.is_array()) return "a list";
  return "an object";
}

std::string quoted(const std::string& s) {
  // By default dump throws on broken UTF-8, which would hide the actual refusal.
  return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void require_shape(const Json& bk, std::initializer_list<std::string_view> allowed,
                   const std::string& what) {
  // Must precede the loop, since key() works only on object iterators.
  if (!bk.is_object()) {
    refuse_undo("the backup record for " + what + " is " + json_kind(bk) + ", not an object.");
  }
  for (auto it = bk.begin(); it != bk.end(); ++it) {
    const std::string& key = it.key();
    bool known = false;
    for (auto a : allowed) known = known || key == a;
    if (!known) {
      // Quoted and escaped: the name comes from a file.
      refuse_undo("the backup record for " + what + " holds " +
                  quoted(key) +
                  ", which no record of this change has; nothing was changed.");
    }
  }
}

}  // namespace vantrel::detail
