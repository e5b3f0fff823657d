#pragma once
// An undo session file as the program reads it back: for the sessions that
// the command line lists and the window's undo history shows, and for undo,
// the only reader that changes it. Anyone who can write to the data folder
// can edit these files, so every member may be missing or of another type:
// a listing still shows such a record with what it has, while undo refuses
// whatever it would act on before it changes anything.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tweak.h"
#include "sysaccess/backend.h"

namespace vantrel {

// One entry of a session's "items", as the listings show it.
struct SessionItem {
  // "id" and "name" when they are texts; none for anything else.
  std::optional<std::string> id;
  std::optional<std::string> name;
  // "reverted" is true: undo passes over the item, and the listings show it
  // undone. A flag of any other type counts as not undone everywhere, so no
  // listing calls undone what undo would still revert.
  bool reverted = false;
};

// One thing undo of a session does for one tweak id, found before anything
// changes. A tweak is undone at most once per session, however often a
// damaged or edited file lists it: with its oldest active item, the one that
// holds the state from before the session, after which all of them count
// as undone.
struct UndoStep {
  std::string id;
  // The catalog's tweak of the id; null when the catalog no longer holds it.
  const Tweak* tweak = nullptr;
  // The oldest active item of the id, whose backups undo puts back.
  std::size_t oldest = 0;
  // Every active item of the id, marked reverted together.
  std::vector<std::size_t> items;
};

// Raised for the newest session file when it cannot be read: what undo of
// "the newest session" means is then unknown, and the next older one is no
// stand-in for it. The message is ready to show.
class UnreadableNewestSession : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by undo's reading of a session that holds no list of items, or an
// item of a shape that undo cannot act on: the file is no session undo can
// read, whatever JSON it holds.
class MalformedSession : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The session file's text as written: the record as JSON with indent 1,
// pure ASCII, line ends still "\n".
std::string session_text(const Json& session);
// Throws std::runtime_error ("Undo session <file> is too large to be written
// back; nothing was undone.") when `text`, written in text mode, would grow
// past what the reader takes back: Windows puts a CR before every line end.
void require_readable_back(const std::string& text, const std::filesystem::path& file);
// Whether `session` (a session record) says the simulated PC wrote it: its
// member "simulated" is true.
bool written_on_simulated_pc(const Json& session);

class SessionFile {
 public:
  // The session that `text`, read from `file`, holds, for a listing: none
  // when the text is no JSON (nesting beyond JSON_MAX_DEPTH and more than
  // JSON_MAX_VALUES values included) or no object. It keeps only what the
  // listings show (the id, and each item's id, name and mark): the rest of
  // the record is dropped as soon as it is read, and record() is null.
  // Never throws.
  static std::optional<SessionFile> listed(std::filesystem::path file, std::string_view text);
  // The same for undo, which needs the whole record and the list of items:
  // throws std::runtime_error "Undo session <file> is not valid JSON: <why>"
  // and MalformedSession "Undo session <file> has no list of items".
  static SessionFile for_undo(std::filesystem::path file, std::string_view text);
  // The same for a record already parsed from `file`: throws only the
  // MalformedSession.
  static SessionFile for_undo_parsed(std::filesystem::path file, Json record);

  const std::filesystem::path& file() const { return file_; }
  // The record as stored (with the marks made so far), of a file read for
  // undo; null for a listed one. The members below that act for undo
  // (plan_undo, backups, mark_reverted) need it.
  const Json& record() const { return record_; }

  // "session" when it is a text.
  std::optional<std::string> id() const;
  // "session" as it is written: the text itself, or the JSON text of any
  // other value; none when the record has none.
  std::optional<std::string> id_as_written() const;
  // The entries of "items" in file order; none when "items" is no list.
  const std::vector<SessionItem>& items() const { return items_; }
  // How many items are not `reverted`: what undo would still act on, and
  // what both faces list as not undone.
  std::size_t active_count() const;
  // "simulated" is true: a run on the simulated PC wrote it.
  bool simulated() const { return simulated_; }

  // The ids of the active items in order of first appearance, each once.
  // Throws MalformedSession "Undo session <file> has no list of items"
  // when "items" is no list, as undo of the file would.
  std::vector<std::string> active_ids() const;

  // What undo does, newest first: the steps for the active items (only
  // those of `ids` when it is not empty), checked against `by_id`. Throws
  // MalformedSession "... has no list of items" as active_ids does, and
  // MalformedSession naming the file and the item ("item <n> is not a
  // record", "has no tweak id", "has no list of backups", "holds a backup
  // that is not a record") for an item that undo would act on, and
  // std::runtime_error "... is too large to be written back; nothing was
  // undone." when the file with its marks would grow past what the reader
  // takes back.
  std::vector<UndoStep> plan_undo(const std::vector<std::string>& ids,
                                  const std::map<std::string, const Tweak*>& by_id) const;
  // The stored backups of the step's oldest item, as plan_undo checked them.
  const Json& backups(const UndoStep& step) const;
  // Marks every item of the step reverted, in the record.
  void mark_reverted(const UndoStep& step);

  // Item `k` of "items" as stored, of a file read for undo: for undo in any
  // order, which reads the backups of later items and hands recorded states
  // on to them. The changing form leaves the marks alone.
  const Json& item(std::size_t k) const { return record_.at("items").at(k); }
  Json& item_to_change(std::size_t k) { return record_.at("items").at(k); }

 private:
  // Keeps `record` only when `whole`.
  SessionFile(std::filesystem::path file, Json record, bool whole);

  std::filesystem::path file_;
  Json record_;
  std::optional<std::string> id_as_written_;
  bool id_is_text_ = false;
  bool has_items_ = false;
  bool simulated_ = false;
  std::vector<SessionItem> items_;
};

}  // namespace vantrel
