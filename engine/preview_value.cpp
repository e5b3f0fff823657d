#include "engine/preview_value.h"

#include <fmt/format.h>

#include "tweakactions/registry_actions.h"
#include "tweakactions/substitute.h"

namespace vantrel {
namespace {

std::string bytes_literal(const Bytes& data) {
  bool has_single = false, has_double = false;
  for (auto c : data) {
    has_single |= c == '\'';
    has_double |= c == '"';
  }
  const char quote = repr_quote(has_single, has_double);
  std::string out = "b";
  out += quote;
  for (auto c : data) append_repr_byte(out, c, quote);
  out += quote;
  return out;
}

std::string quoted_text(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string preview_value_text(const RegData& data) {
  struct Visit {
    std::string operator()(std::monostate) const { return "None"; }
    std::string operator()(std::uint64_t v) const { return std::to_string(v); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const std::vector<std::string>& v) const {
      std::string out = "[";
      for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + quoted_text(v[i]);
      return out + "]";
    }
    std::string operator()(const Bytes& v) const { return bytes_literal(v); }
  };
  return std::visit(Visit{}, data);
}

std::optional<std::pair<std::string, std::string>> reg_value_target(const Action& a) {
  // Exactly the single-value kind: RegEach and the key kinds show no value.
  if (const auto* reg = dynamic_cast<const Reg*>(&a)) return std::make_pair(reg->path, reg->name);
  return std::nullopt;
}

std::string fill_preview_line(const std::string& line, const MachineFacts& ctx) {
  const std::size_t cut = line.find(PREVIEW_NOW);
  if (cut == std::string::npos) return fmt(line, ctx);
  return fmt(line.substr(0, cut), ctx) + line.substr(cut);
}

}  // namespace vantrel
