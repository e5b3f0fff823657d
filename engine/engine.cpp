#include "engine/engine.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

#include "engine/engine_platform.h"
#include "engine/preview_value.h"
#include "engine/undo_layers.h"
#include "sysaccess/data_file.h"
#include "sysaccess/json_reader.h"
#include "sysaccess/text_util.h"
#include "sysaccess/version.h"

namespace vantrel {
namespace {

std::string session_stamp(const std::tm& t) { return fmt::format("{:%Y%m%d_%H%M%S}", t); }

// Reads a JSON file as bytes, no more of a huge one than parse_json needs to
// refuse it; throws std::runtime_error when it cannot.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path_to_utf8(file));
  std::string text = read_json_text(in);
  if (in.bad()) throw std::runtime_error("Cannot read " + path_to_utf8(file));
  return text;
}

// The same for a file of the data folder, never through a link in its place.
std::string read_data_json(const std::filesystem::path& file) {
  try {
    return read_data_file(file, JSON_MAX_BYTES + 1);
  } catch (const std::exception&) {
    std::throw_with_nested(std::runtime_error("Cannot read " + path_to_utf8(file)));
  }
}

// The session `file` holds, for a listing; none when the file cannot be
// read or holds no session.
std::optional<SessionFile> read_listed(const std::filesystem::path& file) {
  try {
    return SessionFile::listed(file, read_data_json(file));
  } catch (...) {
    return std::nullopt;
  }
}

// A session that the simulated PC wrote, met by a run on the real one (a
// file copied or planted into the real data folder): its backups describe
// no state of this machine, so the real run neither lists nor undoes it. A
// simulated run takes every session, those of older versions unmarked.
bool foreign(bool simulated, const Backend& b) { return simulated && !b.sim(); }
bool foreign(const SessionFile& s, const Backend& b) { return foreign(s.simulated(), b); }

std::string unreadable_newest(const std::filesystem::path& file) {
  // The name is the file system's: a line break in it must not make a line
  // of its own on the console.
  return "The newest undo session " + printable(path_to_utf8(file)) +
         " cannot be read. Nothing was undone.";
}

// Writes `text` into a file of the data folder in text mode (CR LF line
// ends on Windows), replacing it, never through a link in its place.
void write_data_text(const std::filesystem::path& file, const std::string& text) {
  try {
    write_data_file(file, text, DataWrite::replace, /*text=*/true);
  } catch (const std::exception&) {
    std::throw_with_nested(std::runtime_error("Cannot write " + path_to_utf8(file)));
  }
}

// Writes `text` in text mode (CR LF line ends on Windows), replacing the file.
void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::out | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot write " + path_to_utf8(file));
  out << text;
  out.close();
  if (!out) throw std::runtime_error("Cannot write " + path_to_utf8(file));
}

// "A and B" for a list of names, "A, B and C" for more.
std::string names_text(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

// What an undo line says of the targets that a later item holds.
std::string stays_text(const HeldBy& h) {
  const bool one = h.shown.size() == 1;
  return names_text(h.shown) + (one ? " stays" : " stay") + " as \"" + h.tweak_name +
         "\" of session " + h.session_id + " set " + (one ? "it; it goes" : "them; they go") +
         " back when that is undone";
}

// The bytes of a session file as they are, for putting it back. Undo took
// the file within the bound; one that has grown past it since is not ours
// to put back.
std::string file_bytes(const std::filesystem::path& file) {
  std::string bytes = read_data_file(file, JSON_MAX_BYTES + 1);
  if (bytes.size() > JSON_MAX_BYTES) {
    throw std::runtime_error("Undo session " + path_to_utf8(file) +
                             " changed while it was being undone; nothing was undone.");
  }
  return bytes;
}

std::filesystem::path tmp_of(const std::filesystem::path& file) {
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  return tmp;
}

// Session files rewritten together: all or none. Each is written whole
// under its ".tmp" name first; only when every one is written are they moved
// in, and a move that fails puts back the files already moved.
class SessionWrite {
 public:
  SessionWrite() = default;
  SessionWrite(const SessionWrite&) = delete;
  SessionWrite& operator=(const SessionWrite&) = delete;
  ~SessionWrite() { discard(); }

  // Throws, with every temporary removed again, when one cannot be written
  // (or a file too large to be read back would result).
  void prepare(const std::vector<const SessionFile*>& files) {
    try {
      for (const SessionFile* s : files) {
        const std::string text = session_text(s->record());
        require_readable_back(text, s->file());
        Entry e{s->file(), file_bytes(s->file())};
        write_data_text(tmp_of(e.file), text);
        entries_.push_back(std::move(e));
      }
    } catch (...) {
      std::error_code ec;
      for (const SessionFile* s : files) std::filesystem::remove(tmp_of(s->file()), ec);
      entries_.clear();
      throw;
    }
  }

  // Moves every temporary in; on a failure the files already moved get
  // their old bytes back, the other temporaries go, and the error passes up.
  void commit() {
    std::size_t moved = 0;
    try {
      for (; moved < entries_.size(); ++moved) {
        std::filesystem::rename(tmp_of(entries_[moved].file), entries_[moved].file);
      }
    } catch (...) {
      for (std::size_t i = 0; i < moved; ++i) {
        try {
          write_data_file(tmp_of(entries_[i].file), entries_[i].before, DataWrite::replace);
          std::filesystem::rename(tmp_of(entries_[i].file), entries_[i].file);
        } catch (...) {
          // What can be put back is; the error below says what failed.
        }
      }
      entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(moved));
      discard();
      throw;
    }
    entries_.clear();
  }

  // Removes the temporaries not moved in.
  void discard() {
    std::error_code ec;
    for (const Entry& e : entries_) std::filesystem::remove(tmp_of(e.file), ec);
    entries_.clear();
  }

 private:
  struct Entry {
    std::filesystem::path file;
    std::string before;
  };
  std::vector<Entry> entries_;
};

}  // namespace

std::tm local_now() { return fmt::localtime(std::time(nullptr)); }

Engine::Engine(std::vector<Tweak> list, std::unique_ptr<Backend> backend, Clock clock,
               std::optional<MachineFacts> facts)
    : b(backend ? std::move(backend) : engine_platform::default_backend()),
      info(facts ? std::move(*facts) : system_info(*b)),
      ctx(info),
      all(std::move(list)),
      clock_(clock ? std::move(clock) : Clock(local_now)) {
  for (const Tweak& t : all) {
    if (t.fits(info)) tweaks.push_back(&t);
    by_id[t.id] = &t;
  }
  // Without its data folder (an unelevated start on a PC where no elevated
  // run has made it yet) the engine still checks and previews; the log then
  // goes nowhere, and whatever would write refuses with the reason.
  try {
    log_file = data_dir(b->sim()) / "logs" / fmt::format("vantrel_{:%Y%m%d}.log", clock_());
  } catch (const std::exception&) {
    // Asked again, and reported, by what needs the folder.
  }
}

std::filesystem::path Engine::writable_data_dir() const {
  try {
    return data_dir(b->sim());
  } catch (const std::exception& e) {
    std::throw_with_nested(BackendError(e.what()));
  }
}

void Engine::log(const std::string& msg, const Sink& sink) const {
  // Lines carry ids, names and error texts read from session files and the
  // PC: one cleaning here keeps the log file, the console and the window's
  // log at one line per entry.
  std::string line = fmt::format("{:%H:%M:%S}  ", clock_()) + printable(msg);
  if (!log_file.empty()) {
    try {
      // One write per line, so that lines of other processes appending to the
      // same file do not interleave with it.
      write_data_file(log_file, line + '\n', DataWrite::append, /*text=*/true);
    } catch (...) {
      // A log file that cannot be written must not cost the user the line.
    }
  }
  if (sink) sink(line);
}

std::string Engine::status(const Tweak& t) const { return t.status(*b, ctx); }

std::vector<std::string> Engine::preview(const std::vector<const Tweak*>& list) const {
  std::vector<std::string> lines;
  for (const Tweak* t : list) {
    std::string st = status(*t);
    bool applied = st == STATUS_APPLIED;
    lines.push_back("[" + std::string(applied ? "SKIP (already applied)" : "WILL APPLY") + "] " +
                    t->name + "  (" + t->tier + ", reboot: " + t->reboot + ")");
    if (applied) continue;
    for (const auto& a : t->actions) {
      std::string line = "      - " + a->describe();
      if (auto target = reg_value_target(*a)) {
        auto v = b->reg_get(target->first, target->second);
        // The PC's value is no text of ours: a line break in it must not
        // make a line of the dry run.
        line +=
            PREVIEW_NOW + (v ? printable(preview_value_text(v->data)) : std::string("(not set)"));
      }
      lines.push_back(line);
    }
    if (!t->reversible()) lines.push_back("      ! One-way: cannot be undone by Vantrel PC");
  }
  return lines;
}

ApplyResult Engine::apply(const std::vector<const Tweak*>& list, const Sink& sink,
                          bool restore_point, const Progress& progress) {
  const std::filesystem::path undo_dir = writable_data_dir() / "undo";
  Json session = Json::object();
  std::string id = session_stamp(clock_());
  session["session"] = id;
  session["app"] = APP_NAME;
  session["version"] = APP_VERSION;
  session["machine"] = engine_platform::env_utf8("COMPUTERNAME").value_or("");
  session["user"] = engine_platform::env_utf8("USERNAME").value_or("");
  session["items"] = Json::array();
  // Last, and only here, so that a real PC's session keeps its form: a file
  // of the simulated PC that reaches the real one's folder is still known.
  if (b->sim()) session["simulated"] = true;
  Json& items = session["items"];

  // The name is claimed exclusively before the restore point takes the id,
  // so that another run starting in the same second (the window and the
  // command line) takes the next id instead of this file, and the restore
  // point always names the session it belongs to.
  std::filesystem::path path = undo_dir / ("session_" + id + ".json");
  for (int n = 2; !engine_platform::create_new_file(path); ++n) {
    id = session_stamp(clock_()) + "_" + std::to_string(n);
    session["session"] = id;
    path = undo_dir / ("session_" + id + ".json");
  }
  // Until its first item the file is a claim, which a run that records
  // nothing must not leave behind, however it ends (an error of `progress`
  // or `sink` included).
  struct DropBareClaim {
    const std::filesystem::path& path;
    const Json& items;
    ~DropBareClaim() {
      if (!items.empty()) return;
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  } drop_bare_claim{path, items};
  // The claim holds this run's record without items from the start: should
  // the process die before its first tweak, what stays is a session with
  // nothing to undo, not a file that reads as broken.
  write_data_text(path, session_text(session));

  ApplyResult r;
  r.session_file = path_to_utf8(path);

  if (restore_point && !b->sim()) {
    std::optional<std::string> put_back_error;
    auto [ok, msg] = create_restore_point(*b, "Vantrel PC " + id, restore_call, &put_back_error);
    log((ok ? "Restore point: " : "WARNING restore point: ") + msg, sink);
    // The restore point may well exist, but the user's own limit on them is
    // left changed: that must not read as a plain success.
    if (put_back_error) {
      log("WARNING restore point: could not put back " + std::string(SR_FREQ_VALUE) + ": " +
              *put_back_error,
          sink);
    }
  }

  const std::size_t total = list.size();
  for (std::size_t i = 0; i < total; ++i) {
    const Tweak& t = *list[i];
    if (progress) progress(i, total, t.name);
    if (!t.oneshot && status(t) == STATUS_APPLIED) {
      r.skipped.push_back(t.id);
      log("skip  " + t.name + " (already applied)", sink);
      continue;
    }
    std::vector<std::pair<const Action*, Record>> done;
    done.reserve(t.actions.size());  // apply extends the record in place
    bool recorded = false, on_disk = false, counted = false;
    const std::string reboot_before = r.reboot;
    try {
      for (const auto& a : t.actions) {
        done.emplace_back(a.get(), a->backup(*b, ctx));
        a->apply(*b, ctx, done.back().second);
      }
      Json backups = Json::array();
      for (const auto& d : done) backups.push_back(d.second);
      items.push_back(Json{
          {"id", t.id}, {"name", t.name}, {"reverted", false}, {"backups", std::move(backups)}});
      recorded = true;
      _save(path, session);
      on_disk = true;
      r.ok.push_back(t.id);
      counted = true;
      if (reboot_rank(t.reboot) > reboot_rank(r.reboot)) r.reboot = t.reboot;
      std::string suffix;
      if (t.oneshot && !done.empty()) {
        const Record& last = done.back().second;
        auto it = last.find("result");
        if (it != last.end() && !it->is_null()) {
          std::string text = it->is_string() ? it->get<std::string>() : it->dump();
          if (!text.empty()) suffix = " - " + text;
        }
      }
      log("OK    " + t.name + suffix, sink);
    } catch (...) {
      std::string err = error_text(std::current_exception());
      for (auto it = done.rbegin(); it != done.rend(); ++it) {
        try {
          it->first->revert(*b, ctx, it->second);
        } catch (...) {
          // The rollback goes on: the other actions must still be put back.
        }
      }
      // A tweak that was rolled back must leave no undo record, no "ok" entry
      // and no restart need behind.
      if (recorded) items.erase(items.end() - 1);
      if (counted) r.ok.pop_back();
      r.reboot = reboot_before;
      if (on_disk) {
        try {
          // With no item left it is back to the bare claim: the name stays
          // this run's.
          _save(path, session);
        } catch (...) {
          // The final save (or, with no item left, the removal of the file)
          // still drops it; until then undoing it would only write back the
          // state the rollback already restored.
        }
      }
      r.failed.emplace_back(t.id, err);
      log("FAIL  " + t.name + ": " + err + " (rolled back)", sink);
    }
  }
  if (progress) progress(total, total, "done");

  if (!items.empty()) {
    _save(path, session);
  } else {
    r.session_file.reset();  // the bare claim goes on the way out
  }
  b->invalidate();
  return r;
}

void Engine::_save(const std::filesystem::path& path, const Json& session) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  write_data_text(tmp, session_text(session));
  std::filesystem::rename(tmp, path);
}

std::vector<std::filesystem::path> Engine::session_files() const {
  std::filesystem::path undo_dir;
  try {
    undo_dir = data_dir(b->sim()) / "undo";
  } catch (const std::exception&) {
    return {};  // no data folder, so no session either
  }
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  for (const auto& entry : std::filesystem::directory_iterator(undo_dir)) {
    std::string name = path_to_utf8(entry.path().filename());
    std::string lower = ascii_lower(name);
    if (lower.size() >= 13 && lower.starts_with("session_") && lower.ends_with(".json")) {
      files.emplace_back(lower, entry.path());
    }
  }
  std::sort(files.begin(), files.end(),
            [](const auto& x, const auto& y) { return x.first > y.first; });
  std::vector<std::filesystem::path> out;
  for (auto& f : files) out.push_back(std::move(f.second));
  return out;
}

void Engine::each_session(const std::function<bool(SessionFile&)>& visit) const {
  for (const auto& file : session_files()) {
    std::optional<SessionFile> s = read_listed(file);
    if (s && !foreign(*s, *b) && !visit(*s)) return;
  }
}

std::vector<SessionFile> Engine::read_sessions() const {
  std::vector<SessionFile> out;
  each_session([&out](SessionFile& s) {
    out.push_back(std::move(s));
    return true;
  });
  return out;
}

std::vector<Json> Engine::sessions() const {
  std::vector<Json> out;
  for (const auto& file : session_files()) {
    try {
      Json record = parse_json(read_data_json(file));
      if (!record.is_object()) continue;
      if (foreign(written_on_simulated_pc(record), *b)) continue;
      record["_file"] = path_to_utf8(file);
      out.push_back(std::move(record));
    } catch (...) {
      // Left out, as from every listing.
    }
  }
  return out;
}

std::optional<SessionFile> Engine::newest_session() const {
  for (const auto& file : session_files()) {
    // Valid JSON is not yet a session: one without its list of items, or
    // with an item undo cannot act on, is as unreadable as broken text. It
    // is read whole, as undo will read it, to be checked the same way.
    Json record;
    try {
      record = parse_json(read_data_json(file));
    } catch (...) {
      throw UnreadableNewestSession(unreadable_newest(file));
    }
    // A file of the other kind of PC is passed over whatever its shape, as
    // the listing passes over it: it is no session of this PC at all.
    if (foreign(written_on_simulated_pc(record), *b)) continue;
    std::optional<SessionFile> newest;
    try {
      newest = SessionFile::for_undo_parsed(file, std::move(record));
    } catch (const MalformedSession&) {
      throw UnreadableNewestSession(unreadable_newest(file));
    }
    try {
      newest->plan_undo({}, by_id);
    } catch (const MalformedSession&) {
      throw UnreadableNewestSession(unreadable_newest(file));
    }
    return newest;
  }
  return std::nullopt;
}

std::vector<SessionFile> Engine::later_sessions(const std::filesystem::path& file) const {
  const std::string mine = ascii_lower(path_to_utf8(file.filename()));
  std::vector<SessionFile> out;
  const std::vector<std::filesystem::path> files = session_files();
  for (auto f = files.rbegin(); f != files.rend(); ++f) {
    if (ascii_lower(path_to_utf8(f->filename())) <= mine) continue;
    try {
      const std::string text = read_data_json(*f);
      if (strip_ascii_space(text).empty()) continue;
      SessionFile s = SessionFile::for_undo(*f, text);
      if (foreign(s, *b)) continue;
      // Only a file that undo itself would take: one it refuses can hold
      // nothing back, nor take a state handed on.
      s.plan_undo({}, by_id);
      out.push_back(std::move(s));
    } catch (...) {
      // Takes no part.
    }
  }
  return out;
}

int Engine::undo_session(const std::filesystem::path& file, const std::vector<std::string>& ids,
                         const Sink& sink) {
  writable_data_dir();
  const std::string text = read_data_json(file);
  // A claim whose run ended before it was written: nothing to undo.
  if (strip_ascii_space(text).empty()) return 0;
  SessionFile session = SessionFile::for_undo(file, text);
  if (foreign(session, *b)) {
    log("Not undone: the undo session " + path_to_utf8(file) +
            " was written on the simulated PC; it holds nothing of this PC.",
        sink);
    return 0;
  }
  const std::vector<UndoStep> steps = session.plan_undo(ids, by_id);
  UndoLayers layers(std::move(session), later_sessions(file), by_id);
  auto undoable = [](const UndoStep& step) {
    return step.tweak != nullptr && step.tweak->reversible();
  };

  // Every file this undo rewrites is known before anything changes: the
  // walk below hands on what the same walk here, on a copy, hands on. Each
  // is written beside its file first, so a file that cannot be written
  // stops the undo while the PC and every file are as they were.
  SessionWrite write;
  {
    UndoLayers planned = layers;
    for (const UndoStep& step : steps) {
      if (step.tweak == nullptr) continue;
      if (undoable(step)) planned.take(step);
      planned.mark_reverted(step);
    }
    write.prepare(planned.to_write());
  }

  int count = 0;
  try {
    for (const UndoStep& step : steps) {
      if (step.tweak == nullptr) {
        log("skip  unknown tweak " + step.id, sink);
        continue;
      }
      const Tweak& t = *step.tweak;
      if (!t.reversible()) {
        log("skip  " + t.name + " (one-way, cannot undo)", sink);
        layers.mark_reverted(step);
        continue;
      }
      // Before its own backups are read: a later item that took a state
      // over has it in its record now, and this one writes nothing there.
      const Held held = layers.take(step);
      const Json& backups = layers.undone().backups(step);
      std::vector<std::string> warnings;
      std::size_t pairs = std::min(t.actions.size(), backups.size());
      for (std::size_t p = pairs; p-- > 0;) {
        try {
          t.actions[p]->revert_except(*b, ctx, backups[p], held.ids);
        } catch (...) {
          warnings.push_back(error_text(std::current_exception()));
        }
      }
      layers.mark_reverted(step);
      ++count;
      std::string line = "UNDO  " + t.name;
      for (const HeldBy& h : held.by) line += " (" + stays_text(h) + ")";
      if (!warnings.empty()) {
        line += " (warnings: ";
        for (std::size_t w = 0; w < warnings.size(); ++w) line += (w ? "; " : "") + warnings[w];
        line += ")";
      }
      log(line, sink);
    }
  } catch (...) {
    // Keep the marks of the reverts already made, so they are not redone,
    // with what they handed on, and drop the listings those reverts may
    // have made stale.
    write.discard();
    try {
      SessionWrite partial;
      partial.prepare(layers.to_write());
      partial.commit();
    } catch (...) {
    }
    try {
      b->invalidate();
    } catch (...) {
    }
    throw;
  }
  write.commit();
  b->invalidate();
  return count;
}

int Engine::undo_tweaks(const std::vector<std::string>& ids, const Sink& sink) {
  std::set<std::string> left(ids.begin(), ids.end());
  int total = 0;
  if (left.empty()) return 0;
  writable_data_dir();
  each_session([&](const SessionFile& s) {
    std::vector<std::string> hit;
    for (const std::string& id : s.active_ids()) {
      if (left.count(id)) hit.push_back(id);
    }
    if (!hit.empty()) {
      total += undo_session(s.file(), hit, sink);
      for (const auto& id : hit) left.erase(id);
    }
    return !left.empty();
  });
  for (const auto& id : left) {
    auto t = by_id.find(id);
    std::string name = t == by_id.end() ? id : t->second->name;
    log("skip  " + name + " (no undo record - it was not applied by Vantrel PC)", sink);
  }
  return total;
}

void Engine::save_profile(const std::filesystem::path& file, const std::vector<std::string>& ids) {
  std::vector<std::string> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  Json profile = Json::object();
  profile["app"] = APP_NAME;
  profile["version"] = APP_VERSION;
  profile["tweaks"] = sorted;
  write_text(file, profile.dump(1, ' ', true));
}

std::vector<std::string> Engine::load_profile(const std::filesystem::path& file) {
  // Only the list itself is checked, so that no caller ever meets an id that
  // is no text. The JSON library's own text names neither the file nor what
  // to do about it; it stays in the chain for the crash record.
  const std::string text = read_file(file);
  auto not_profile = [&] {
    return std::runtime_error("The file " + path_to_utf8(file) +
                              " is not a readable Vantrel PC profile.");
  };
  Json profile;
  try {
    profile = parse_json(text);
  } catch (const Json::exception&) {
    std::throw_with_nested(not_profile());
  }
  if (!profile.is_object() || !profile.contains("tweaks")) throw not_profile();
  const Json& list = profile["tweaks"];
  if (!list.is_array()) throw not_profile();
  std::vector<std::string> ids;
  for (const auto& id : list) {
    if (!id.is_string()) throw not_profile();
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

}  // namespace vantrel
