#include "entry/cli.h"

#include <iostream>
#include <set>

#include "catalog/catalog.h"
#include "engine/preview_value.h"
#include "entry/cli_advice.h"
#include "entry/cli_options.h"
#include "entry/demo_seed.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/text_util.h"
#include "sysaccess/version.h"

namespace vantrel {
namespace {

// Appends `s` filled with blanks on the right up to `width` characters
// (code points); a longer text stays whole.
void pad_into(std::string& line, const std::string& s, std::size_t width) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  line += s;
  if (n < width) line.append(width - n, ' ');
}

// The pieces of a comma-separated list, stripped, empty ones dropped.
std::vector<std::string> split_ids(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    std::string piece =
        strip_ascii_space(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

// A text option counts as given only when it holds something.
bool given(const std::optional<std::string>& v) { return v && !v->empty(); }

std::string category_name(const std::string& cat) {
  auto it = CAT_NAMES.find(cat);
  return it == CAT_NAMES.end() ? cat : it->second;
}

std::vector<const Tweak*> pool_of(const Engine& e, const CliOptions& o) {
  std::vector<const Tweak*> pool;
  for (const Tweak* t : e.tweaks) {
    if (!given(o.cat) || t->cat == *o.cat) pool.push_back(t);
  }
  return pool;
}

int list_sessions(Engine& e, const Sink& out) {
  e.each_session([&out](const SessionFile& s) {
    out("  " + printable(s.id_as_written().value_or("None")) + "  " +
        std::to_string(s.items().size()) + " tweaks, " + std::to_string(s.active_count()) +
        " not undone");
    return true;
  });
  return EXIT_DONE;
}

int undo_one_session(Engine& e, const CliOptions& o, const Sink& out) {
  std::optional<SessionFile> picked;
  if (o.undo_last) {
    try {
      picked = e.newest_session();
    } catch (const UnreadableNewestSession& refused) {
      out(refused.what());
      return EXIT_REFUSED;
    }
  }
  if (!picked && given(o.undo)) {
    e.each_session([&](SessionFile& s) {
      if (s.id() != *o.undo) return true;
      picked = std::move(s);
      return false;
    });
  }
  if (!picked) {
    out("No such session.");
    return EXIT_REFUSED;
  }
  const int n = e.undo_session(picked->file(), {}, out);
  out("Undid " + std::to_string(n) + " tweaks. A restart may be needed.");
  return EXIT_DONE;
}

int listing(Engine& e, const CliOptions& o, const Sink& out) {
  const auto pool = pool_of(e, o);
  for (const Tweak* t : pool) {
    // Each status is found just before its line, so a long listing shows
    // its lines one by one.
    std::string line = "  ";
    line.reserve(96 + t->name.size());
    if (o.status) pad_into(line, e.status(*t), 12);
    pad_into(line, t->id, 32);
    line += ' ';
    pad_into(line, t->tier, 9);
    line += ' ';
    pad_into(line, category_name(t->cat), 28);
    line += ' ';
    line += t->name;
    out(line);
  }
  out(std::to_string(pool.size()) + " tweaks");
  return EXIT_DONE;
}

int select_and_apply(Engine& e, const CliOptions& o, const std::vector<Tweak>& catalog,
                     bool admin, const Sink& out) {
  const auto pool = pool_of(e, o);
  std::vector<std::string> ids;
  if (given(o.preset)) {
    for (auto& id : preset_ids(catalog, *o.preset, &e.info)) ids.push_back(std::move(id));
  }
  if (given(o.profile)) {
    for (auto& id : Engine::load_profile(path_from_utf8(*o.profile))) ids.push_back(std::move(id));
  }
  if (given(o.ids)) {
    for (auto& id : split_ids(*o.ids)) ids.push_back(std::move(id));
  }
  if (ids.empty() && given(o.cat)) {
    for (const Tweak* t : pool) ids.push_back(t->id);
  }

  std::vector<std::string> unknown;
  for (const auto& id : ids) {
    if (!e.by_id.count(id)) unknown.push_back(printable(id));
  }
  if (!unknown.empty()) {
    out("Unknown ids: " + join(unknown, ", "));
    return EXIT_REFUSED;
  }

  std::set<std::string> fit, seen;
  for (const Tweak* t : e.tweaks) fit.insert(t->id);
  std::vector<const Tweak*> chosen;
  for (const auto& id : ids) {
    if (!seen.insert(id).second || !fit.count(id)) continue;
    chosen.push_back(e.by_id.at(id));
  }
  if (chosen.empty()) {
    out("Nothing selected. Use --preset, --profile, --ids or --cat. --list shows ids.");
    return EXIT_REFUSED;
  }
  std::vector<std::string> expert, oneway;
  for (const Tweak* t : chosen) {
    if (t->tier == "expert") expert.push_back(t->id);
    if (!t->reversible()) oneway.push_back(t->id);
  }

  for (const auto& line : e.preview(chosen)) out(fill_preview_line(line, e.ctx));

  if (!o.apply) {
    out("\nDRY RUN - nothing changed. " + std::to_string(chosen.size()) +
        " tweaks. Add --apply to make the changes.");
    return EXIT_DONE;
  }
  if (!expert.empty() && !o.allow_expert) {
    out("Expert tweaks selected (" + join(expert, ", ") + "). Add --allow-expert.");
    return EXIT_NEEDS_SWITCH;
  }
  if (!oneway.empty() && !o.allow_oneway) {
    out("One-way items selected (" + join(oneway, ", ") + "). Add --allow-oneway.");
    return EXIT_NEEDS_SWITCH;
  }
  if (!admin) {
    out("Run as Administrator.");
    return EXIT_NOT_ADMIN;
  }

  const ApplyResult res = e.apply(chosen, out, !o.no_restore_point);
  out("\nDone: " + std::to_string(res.ok.size()) + " applied, " +
      std::to_string(res.skipped.size()) + " already set, " + std::to_string(res.failed.size()) +
      " failed.");
  // The path holds the data folder's base from the environment: one line.
  out("Undo log: " + (res.session_file ? printable(*res.session_file) : std::string("None")));
  if (res.reboot != "none") out("Some changes need: " + res.reboot);
  return res.failed.empty() ? EXIT_DONE : EXIT_FAILURES;
}

}  // namespace

int run_cli(const std::vector<std::string>& argv, bool simulate, const CliSetup& setup) {
  std::ostream& os = setup.out ? *setup.out : std::cout;
  std::ostream& es = setup.err ? *setup.err : std::cerr;
  const CliOptions o = build_parser().parse_args(argv, os, es);

  const std::vector<Tweak>& catalog = setup.tweaks ? *setup.tweaks : TWEAKS();
  std::unique_ptr<Backend> backend;
  if (setup.backend) {
    backend = setup.backend(simulate);
  } else if (simulate) {
    backend = std::make_unique<SimBackend>(demo_seed());
  }
  Engine e(catalog, std::move(backend), setup.clock);

  // Flushed line by line: the engine's log lines must show as the work
  // proceeds, and a crash must not swallow what was already said. Every line
  // is cleaned on its way out; a line break that the program itself puts
  // into a line (the empty line before a summary) stays, while the texts
  // from files and the PC are made one line where they enter a line.
  const Sink out = [&os](const std::string& line) {
    std::string shown;
    for (const auto& piece : printable_lines(line)) shown += piece + '\n';
    os << shown << std::flush;
  };

  std::string head = std::string(APP_NAME) + " " + APP_VERSION + " - " + e.info.product + " " +
                     e.info.edition + " " + e.info.display_version + " (build " +
                     std::to_string(e.info.build) + ")";
  const bool admin = setup.admin.value_or(e.info.admin);
  if (!admin) head += "  [NOT ADMIN]";
  out(head);

  if (o.advise) return run_advice(e, simulate, out);
  if (o.sessions) return list_sessions(e, out);
  if (o.undo_last || given(o.undo)) return undo_one_session(e, o, out);
  if (given(o.undo_ids)) {
    e.undo_tweaks(split_ids(*o.undo_ids), out);
    return EXIT_DONE;
  }
  if (o.list || o.status) return listing(e, o, out);
  return select_and_apply(e, o, catalog, admin, out);
}

}  // namespace vantrel
