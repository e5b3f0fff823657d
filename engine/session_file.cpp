/*
 * Reads undo sessions whose JSON may have any shape, and plans what undoing them does. One
 * constructor serves both ways in: a listing keeps just the item summaries and turns a failure
 * into no result, while undo also keeps the whole record and throws. Undo calls plan_undo first,
 * then uses backups and mark_reverted on the steps it returns. Record and summaries hold the same
 * items at the same index, so marks go into both; saving the marked record is the caller's part.
 */
#include "engine/session_file.h"

#include <algorithm>
#include <set>
#include <utility>

#include "sysaccess/json_reader.h"
#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

// Gives null for a missing key and for a value that is no object, so callers need no check first.
// The pointer leads into `obj` and lasts no longer than it does.
const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool reverted(const Json& item) {
  const Json* v = member(item, "reverted");
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

MalformedSession no_items(const std::filesystem::path& file) {
  return MalformedSession("Undo session " + path_to_utf8(file) + " has no list of items");
}

}  // namespace

std::string session_text(const Json& session) { return session.dump(1, ' ', true); }

// Counts each line end twice, once for the CR it gains: 100 bytes with 3 line ends weigh 103. A
// text of exactly JSON_MAX_BYTES still passes.
void require_readable_back(const std::string& text, const std::filesystem::path& file) {
  if (text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >
      JSON_MAX_BYTES) {
    throw std::runtime_error("Undo session " + path_to_utf8(file) +
                             " is too large to be written back; nothing was undone.");
  }
}

bool written_on_simulated_pc(const Json& session) {
  const Json* sim = member(session, "simulated");
  return sim != nullptr && sim->is_boolean() && sim->get<bool>();
}

SessionFile::SessionFile(std::filesystem::path file, Json record, bool whole)
    : file_(std::move(file)) {
  // These pointers lead into `record`, so all reading comes before the move at the end. An
  // unquoted 20260101 is kept as its JSON text with id_is_text_ false, which makes id() empty
  // while id_as_written() still gives it.
  if (const Json* id = member(record, "session")) {
    id_is_text_ = id->is_string();
    id_as_written_ = id_is_text_ ? id->get<std::string>() : id->dump();
  }
  simulated_ = written_on_simulated_pc(record);
  const Json* items = member(record, "items");
  has_items_ = items != nullptr && items->is_array();
  if (has_items_) {
    items_.reserve(items->size());
    // Entries that are no objects get a summary too: skipping one would shift items_ against the
    // record's list, and mark_reverted uses one index for both.
    for (const Json& item : *items) {
      items_.push_back({.id = text_member(item, "id"),
                        .name = text_member(item, "name"),
                        .reverted = reverted(item)});
    }
  }
  // A listing of the whole folder holds one document at a time.
  if (whole) record_ = std::move(record);
}

std::optional<SessionFile> SessionFile::listed(std::filesystem::path file, std::string_view text) {
  try {
    Json record = parse_json(text);
    if (!record.is_object()) return std::nullopt;
    return SessionFile(std::move(file), std::move(record), false);
  } catch (...) {
    // An unreadable or foreign file is no session.
    return std::nullopt;
  }
}

SessionFile SessionFile::for_undo(std::filesystem::path file, std::string_view text) {
  Json record;
  try {
    record = parse_json(text);
  } catch (const Json::exception& e) {
    throw std::runtime_error("Undo session " + path_to_utf8(file) +
                             " is not valid JSON: " + e.what());
  }
  return for_undo_parsed(std::move(file), std::move(record));
}

SessionFile SessionFile::for_undo_parsed(std::filesystem::path file, Json record) {
  SessionFile session(std::move(file), std::move(record), true);
  if (!session.has_items_) throw no_items(session.file_);
  return session;
}

std::optional<std::string> SessionFile::id() const {
  return id_is_text_ ? id_as_written_ : std::nullopt;
}

std::optional<std::string> SessionFile::id_as_written() const { return id_as_written_; }

std::size_t SessionFile::active_count() const {
  return static_cast<std::size_t>(std::count_if(
      items_.begin(), items_.end(), [](const SessionItem& i) { return !i.reverted; }));
}

std::vector<std::string> SessionFile::active_ids() const {
  if (!has_items_) throw no_items(file_);
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const SessionItem& item : items_) {
    // insert reports whether the id is new: active ids a, b, a give a, b. Items without a text id
    // are passed over here, where plan_undo throws for them.
    if (!item.reverted && item.id && seen.insert(*item.id).second) ids.push_back(*item.id);
  }
  return ids;
}

std::vector<UndoStep> SessionFile::plan_undo(
    const std::vector<std::string>& ids, const std::map<std::string, const Tweak*>& by_id) const {
  if (!has_items_) throw no_items(file_);
  const std::string shown = path_to_utf8(file_);
  const Json& items = record_.at("items");
  const std::set<std::string> wanted(ids.begin(), ids.end());
  // The active items of each id, newest first.
  std::map<std::string, std::vector<std::size_t>> active_of;

  // Every item the walk will act on is checked first, so a malformed one
  // further down cannot leave the file out of step with reverts already made.
  for (std::size_t k = items.size(); k-- > 0;) {
    const Json& item = items[k];
    auto bad = [&](const std::string& why) {
      return MalformedSession("Undo session " + shown + ": item " + std::to_string(k + 1) + " " +
                              why);
    };
    if (!item.is_object()) throw bad("is not a record");
    if (reverted(item)) continue;
    auto idp = item.find("id");
    // Comes before the test against `wanted`: an active item without an id stops the undo even
    // when other ids were asked for.
    if (idp == item.end() || !idp->is_string()) throw bad("has no tweak id");
    const std::string id = idp->get<std::string>();
    if (!wanted.empty() && !wanted.count(id)) continue;
    // Collected before the catalog is consulted, so an id it lacks still gets a step, with a null
    // tweak. The walk runs backwards, so indices descend and the last one is the oldest.
    active_of[id].push_back(k);
    auto t = by_id.find(id);
    // These steps carry no promise about their backups, which may even be missing.
    if (t == by_id.end() || !t->second->reversible()) continue;
    auto bk = item.find("backups");
    if (bk == item.end() || !bk->is_array()) throw bad("has no list of backups");
    for (const auto& rec : *bk) {
      if (!rec.is_object()) throw bad("holds a backup that is not a record");
    }
  }
  // The file is rewritten whole at the end, marks added: one that would grow
  // past what the reader takes back (a hand-made file near that size,
  // written out again with its indentation) would drop out of the listing
  // with its items half undone, so it is refused before anything changes.
  {
    Json marked = record_;
    for (const auto& [id, where] : active_of) {
      if (!by_id.count(id)) continue;
      for (std::size_t i : where) marked["items"][i]["reverted"] = true;
    }
    require_readable_back(session_text(marked), file_);
  }

  std::vector<UndoStep> steps;
  // With active items 0: a, 1: b, 2: a the lists are a {2, 0} and b {1}; the oldest are 0 and 1,
  // so the sort puts b before a. No two steps share an oldest item, hence no ties.
  for (auto& [id, where] : active_of) {
    auto t = by_id.find(id);
    // Initializers run in the order written, so `oldest` is read before the list is moved away.
    steps.push_back({.id = id,
                     .tweak = t == by_id.end() ? nullptr : t->second,
                     .oldest = where.back(),
                     .items = std::move(where)});
  }
  // Newest first, each id at the place of its oldest item.
  std::sort(steps.begin(), steps.end(),
            [](const UndoStep& x, const UndoStep& y) { return x.oldest > y.oldest; });
  return steps;
}

const Json& SessionFile::backups(const UndoStep& step) const {
  return record_.at("items").at(step.oldest).at("backups");
}

void SessionFile::mark_reverted(const UndoStep& step) {
  Json& items = record_["items"];
  for (std::size_t i : step.items) {
    items[i]["reverted"] = true;
    items_[i].reverted = true;
  }
}

}  // namespace vantrel
