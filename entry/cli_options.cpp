#include "entry/cli_options.h"

#include <cctype>
#include <ostream>
#include <sstream>

#include "catalog/catalog.h"
#include "sysaccess/version.h"

namespace vantrel {
namespace {

// The help's layout: a line of 78 columns, the help texts from column 24.
constexpr std::size_t kWidth = 78;
constexpr std::size_t kHelpColumn = 24;

// What the help shows after the option's name: its value, or its choices.
std::string shown_value(const OptionSpec& o) {
  if (o.kind != OptionSpec::Kind::Value) return "";
  if (!o.choices.empty()) return "{" + join(o.choices, ",") + "}";
  return o.metavar;
}

std::string invocation(const OptionSpec& o) {
  std::string names = o.short_name.empty() ? o.name : o.short_name + ", " + o.name;
  std::string value = shown_value(o);
  return value.empty() ? names : names + " " + value;
}

std::string usage_part(const OptionSpec& o) {
  std::string name = o.short_name.empty() ? o.name : o.short_name;
  std::string value = shown_value(o);
  return "[" + (value.empty() ? name : name + " " + value) + "]";
}

std::vector<std::string> wrap_words(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string word, line;
  while (in >> word) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A value must not look like an option; negative numbers may be values.
bool looks_like_option(const std::string& a) {
  if (a.size() < 2 || a[0] != '-') return false;
  std::size_t i = 1, digits = 0, dots = 0;
  for (; i < a.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(a[i]))) {
      ++digits;
    } else if (a[i] == '.' && dots == 0) {
      ++dots;
    } else {
      return true;
    }
  }
  return digits == 0;
}

std::string in_quotes(const std::string& s) { return "'" + s + "'"; }

}  // namespace

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

std::string OptionParser::format_usage() const {
  const std::string lead = "usage: " + prog + " ";
  std::vector<std::string> parts;
  for (const auto& o : options) parts.push_back(usage_part(o));
  std::string whole = lead + join(parts, " ");
  if (whole.size() <= kWidth) return whole + "\n";
  std::string out = lead, line;
  const std::string indent(lead.size(), ' ');
  for (const auto& p : parts) {
    if (!line.empty() && indent.size() + line.size() + 1 + p.size() > kWidth) {
      out += line + "\n" + indent;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + p;
  }
  return out + line + "\n";
}

std::string OptionParser::format_help() const {
  std::string out = format_usage() + "\n" + description + "\n\noptions:\n";
  for (const auto& o : options) {
    const std::string inv = "  " + invocation(o);
    const auto help = wrap_words(o.help, kWidth - kHelpColumn);
    std::size_t first = 0;
    if (help.empty()) {
      out += inv + "\n";
      continue;
    }
    if (inv.size() + 2 <= kHelpColumn) {
      out += inv + std::string(kHelpColumn - inv.size(), ' ') + help[0] + "\n";
      first = 1;
    } else {
      out += inv + "\n";
    }
    for (std::size_t i = first; i < help.size(); ++i) {
      out += std::string(kHelpColumn, ' ') + help[i] + "\n";
    }
  }
  return out;
}

ParseOutcome OptionParser::parse(const std::vector<std::string>& args) const {
  CliOptions res;
  std::vector<std::string> unknown;
  bool words_only = false;  // after "--" every argument is a word
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (words_only) {
      unknown.push_back(a);
      continue;
    }
    if (a == "--") {
      words_only = true;
      continue;
    }
    const OptionSpec* opt = nullptr;
    std::optional<std::string> inline_value;
    if (a.starts_with("--")) {
      const std::size_t eq = a.find('=');
      const std::string name = a.substr(0, eq);
      if (eq != std::string::npos) inline_value = a.substr(eq + 1);
      std::vector<const OptionSpec*> fits;
      for (const auto& o : options) {
        if (o.name == name) {
          fits = {&o};
          break;
        }
        if (o.name.starts_with(name)) fits.push_back(&o);
      }
      if (fits.size() > 1) {
        std::vector<std::string> names;
        for (const auto* f : fits) names.push_back(f->name);
        std::string shown = eq == std::string::npos ? a : name;
        return ParseError{"ambiguous option: " + shown + " could match " + join(names, ", ")};
      }
      if (fits.size() == 1) opt = fits[0];
    } else {
      for (const auto& o : options) {
        if (!o.short_name.empty() && o.short_name == a) opt = &o;
      }
    }
    if (!opt) {
      unknown.push_back(a);
      continue;
    }
    const std::string shown = opt->short_name.empty() ? opt->name : opt->short_name + "/" + opt->name;
    switch (opt->kind) {
      case OptionSpec::Kind::Help:
        return ParseHelp{};
      case OptionSpec::Kind::Flag:
        if (inline_value) {
          return ParseError{"argument " + shown + ": ignored explicit argument " +
                            in_quotes(*inline_value)};
        }
        res.*(opt->flag) = true;
        break;
      case OptionSpec::Kind::Value: {
        std::string value;
        if (inline_value) {
          value = *inline_value;
        } else if (i + 1 < args.size() && !looks_like_option(args[i + 1])) {
          value = args[++i];
        } else {
          return ParseError{"argument " + shown + ": expected one argument"};
        }
        if (!opt->choices.empty()) {
          bool ok = false;
          for (const auto& c : opt->choices) ok = ok || c == value;
          if (!ok) {
            std::vector<std::string> q;
            for (const auto& c : opt->choices) q.push_back(in_quotes(c));
            return ParseError{"argument " + shown + ": invalid choice: " + in_quotes(value) +
                              " (choose from " + join(q, ", ") + ")"};
          }
        }
        res.*(opt->value) = value;
        break;
      }
    }
  }
  if (!unknown.empty()) return ParseError{"unrecognized arguments: " + join(unknown, " ")};
  return res;
}

CliOptions OptionParser::parse_args(const std::vector<std::string>& args, std::ostream& out,
                                    std::ostream& err) const {
  ParseOutcome r = parse(args);
  if (auto* o = std::get_if<CliOptions>(&r)) return *o;
  if (std::holds_alternative<ParseHelp>(r)) {
    out << format_help() << std::flush;
    throw ProgramExit{0};
  }
  err << format_usage() << prog << ": error: " << std::get<ParseError>(r).message << "\n"
      << std::flush;
  throw ProgramExit{2};
}

OptionParser build_parser() {
  using K = OptionSpec::Kind;
  using O = CliOptions;
  OptionParser p;
  p.prog = "VantrelPC";
  p.description = std::string(APP_NAME) + " " + APP_VERSION;
  std::vector<std::string> presets;
  for (const auto& [key, label] : PRESETS) presets.push_back(key);
  auto flag = [](std::string name, std::string help, bool O::*f) {
    return OptionSpec{.name = std::move(name), .kind = K::Flag, .help = std::move(help), .flag = f};
  };
  auto value = [](std::string name, std::string shown, std::string help,
                  std::optional<std::string> O::*v) {
    return OptionSpec{.name = std::move(name),
                      .kind = K::Value,
                      .metavar = std::move(shown),
                      .help = std::move(help),
                      .value = v};
  };
  p.options = {
      {.name = "--help", .short_name = "-h", .kind = K::Help,
       .help = "show this help message and exit"},
      flag("--list", "list every tweak for this PC", &O::list),
      flag("--status", "list tweaks with Applied/Not applied", &O::status),
      value("--cat", "CAT", "only this category id (e.g. privacy, gaming)", &O::cat),
      value("--ids", "IDS", "comma-separated tweak ids", &O::ids),
      {.name = "--preset", .kind = K::Value, .choices = presets, .value = &O::preset},
      value("--profile", "PROFILE", "profile .json saved from the app", &O::profile),
      flag("--apply", "really make the changes (default is a dry run)", &O::apply),
      flag("--allow-expert", "required to apply Expert tweaks", &O::allow_expert),
      flag("--allow-oneway", "required for app removal / one-time jobs", &O::allow_oneway),
      flag("--no-restore-point", "", &O::no_restore_point),
      flag("--sessions", "list undo sessions", &O::sessions),
      flag("--undo-last", "undo the newest session", &O::undo_last),
      value("--undo", "SESSION", "undo a session (id like 20261129_221500)", &O::undo),
      value("--undo-ids", "UNDO_IDS", "undo these tweak ids wherever they were applied",
            &O::undo_ids),
      flag("--advise", "scan this PC and print AI tweak suggestions", &O::advise),
  };
  return p;
}

}  // namespace vantrel
