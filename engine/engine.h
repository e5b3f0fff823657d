#pragma once
// The engine: the one object through which the command line and the window
// check, preview, apply and undo tweaks, with its log, undo session files and
// profiles. No threads, no locks: one caller at a time.

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/restore_point.h"
#include "engine/session_file.h"
#include "engine/tweak.h"
#include "sysaccess/backend.h"
#include "sysaccess/system_info.h"

namespace vantrel {

// Receives one finished log line, without a line end.
using Sink = std::function<void(const std::string& line)>;
// Receives (index, total, label) before each tweak and (total, total, "done")
// at the end.
using Progress =
    std::function<void(std::size_t index, std::size_t total, const std::string& label)>;
// The local wall-clock time now.
using Clock = std::function<std::tm()>;
std::tm local_now();

// Tweak id -> the text Engine::status gave for it, one entry per tweak checked.
using StatusMap = std::map<std::string, std::string>;

// What one apply run did.
struct ApplyResult {
  std::vector<std::string> ok;                              // applied, in order
  std::vector<std::pair<std::string, std::string>> failed;  // (id, error text), rolled back
  std::vector<std::string> skipped;                         // already applied
  std::string reboot = "none";                              // strongest need of `ok`
  std::optional<std::string> session_file;                  // full path; none when nothing applied
};

class Engine {
 public:
  // Keeps `tweaks` as `all`, the ones fitting this PC in `tweaks`, every one in
  // `by_id` (a later duplicate id wins). Takes ownership of `backend`; none
  // means the real backend on Windows, else an empty simulated PC. `clock`
  // (empty = local_now) stamps log lines, the log file's date and session ids.
  // The engine's files (log, undo sessions) lie in the data folder of its
  // backend's kind, data_dir(b->sim()).
  // Errors of reading the machine facts pass up. Without a usable data folder
  // (on Windows an unelevated process does not make it) the engine is still
  // built: `log_file` stays empty, the log reaches only the sink, sessions()
  // is empty, and apply, undo_session and undo_tweaks throw BackendError with
  // the data folder's ready message before they change anything. `facts`,
  // when given, stands in for the machine facts the backend would give (a
  // PC without administrator rights, in tests).
  explicit Engine(std::vector<Tweak> tweaks, std::unique_ptr<Backend> backend = nullptr,
                  Clock clock = {}, std::optional<MachineFacts> facts = std::nullopt);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  std::unique_ptr<Backend> b;
  const MachineFacts info;  // read once, at construction
  MachineFacts ctx;         // the copy every action call receives
  const std::vector<Tweak> all;
  std::vector<const Tweak*> tweaks;  // into `all`, fitting this PC, in order
  std::map<std::string, const Tweak*> by_id;
  // logs/vantrel_YYYYMMDD.log of the construction date; empty when the data
  // folder could not be had at construction.
  std::filesystem::path log_file;
  // The System Restore call that restore points use; empty = the system's.
  RestorePointCall restore_call;

  // Appends "HH:MM:SS  msg" to the log file (file errors swallowed), then hands
  // the line to `sink`, whose errors pass up. `msg` is made printable first
  // (sysaccess/text_util.h): every entry is one line of valid UTF-8.
  void log(const std::string& msg, const Sink& sink = {}) const;
  // The tweak's status on this PC; never throws.
  std::string status(const Tweak& t) const;
  // The dry-run lines for `tweaks`, names and descriptions unfilled. Changes
  // nothing; a registry read error other than absence passes up.
  std::vector<std::string> preview(const std::vector<const Tweak*>& tweaks) const;

  // Applies the tweaks in order, rolling back each one that fails, and records
  // the applied ones in a new undo session file (on the simulated PC with
  // "simulated": true after "items"), whose name is claimed (a
  // new file holding the session record without items) before the restore
  // point and removed again when the run ends without an item. A failing tweak never ends the run; errors of claiming
  // the name, of `progress`, of `sink` outside a tweak's own step, of the
  // restore point and of the final save do, and pass up.
  ApplyResult apply(const std::vector<const Tweak*>& tweaks, const Sink& sink = {},
                    bool restore_point = true, const Progress& progress = {});
  // Writes `session` to `path` whole (a ".tmp" beside it, then one move).
  // Errors pass up.
  static void _save(const std::filesystem::path& path, const Json& session);
  // Every file of the undo folder named like a session file, newest first,
  // readable or not; none without the data folder. Errors of listing the
  // folder pass up.
  std::vector<std::filesystem::path> session_files() const;
  // The readable session files, newest first, each with "_file" (its path)
  // added. Bad files (nesting beyond JSON_MAX_DEPTH and more than
  // JSON_MAX_VALUES values included) are left out, and on the real PC those
  // the simulated PC wrote; none without the data folder. Every record is
  // held whole at once: no listing uses this.
  std::vector<Json> sessions() const;
  // Hands the readable session files, newest first, to `visit` in the
  // listing form (SessionFile::listed), each read only when its turn comes
  // and dropped after its visit, so a folder of any size is walked with one
  // document in memory; leaves out the same files as sessions(). `visit`
  // returns whether to go on; its errors pass up.
  void each_session(const std::function<bool(SessionFile&)>& visit) const;
  // The sessions of each_session, together, for a listing that shows them
  // all at once (the undo history).
  std::vector<SessionFile> read_sessions() const;
  // The newest session file as read, passing over those of the simulated PC
  // on the real one whatever their shape; none when there is no such file.
  // Throws UnreadableNewestSession "The newest undo session <file> cannot be
  // read. Nothing was undone." (the name made printable) when that file is no
  // readable session: no JSON object, no list of items, or an item that undo
  // could not act on; and plan_undo's std::runtime_error "... is too large to
  // be written back; nothing was undone." as it is.
  std::optional<SessionFile> newest_session() const;

  // Reverts the active items of one session file, newest first (only those of
  // `ids` when it is not empty), marks them reverted and rewrites the file.
  // Returns how many were reverted. Revert errors become warnings; a file that
  // cannot be read or holds a malformed item throws before anything changes.
  // Undo goes by layers (engine/undo_layers.h): a target that a later active
  // item of this or a newer session (later_sessions) also changed is left as
  // that item set it, its recorded state handed on to that item's backup, and
  // the line says so: "UNDO  <name> (<target> stays as \"<later name>\" of
  // session <id> set it; it goes back when that is undone)". Every file that
  // changes is written beside itself before anything is reverted and moved in
  // at the end, all or none: one that cannot be written throws with the PC
  // and every file as they were.
  // An empty file (a claim left by a run that died at once) gives 0; so does
  // a session of the simulated PC on the real one, refused with a "Not
  // undone: ..." line, the file left as it is.
  int undo_session(const std::filesystem::path& file, const std::vector<std::string>& ids = {},
                   const Sink& sink = {});
  // Undoes each id in the newest session that still holds it active; returns
  // the number reverted.
  int undo_tweaks(const std::vector<std::string>& ids, const Sink& sink = {});

  // Writes the profile (ids sorted, pure ASCII). Errors pass up.
  static void save_profile(const std::filesystem::path& file, const std::vector<std::string>& ids);
  // The ids of a profile, unchecked against the catalog. Throws
  // std::runtime_error "Cannot read <file>" for a file that cannot be read,
  // and std::runtime_error "The file <file> is not a readable Vantrel PC
  // profile." for text that is not JSON (nesting beyond JSON_MAX_DEPTH
  // included; the JSON library's error nested inside), a document that is no
  // object, has no "tweaks" or whose "tweaks" is not a list of texts.
  static std::vector<std::string> load_profile(const std::filesystem::path& file);

 private:
  // data_dir(b->sim()), its error turned into BackendError with the same
  // message.
  std::filesystem::path writable_data_dir() const;
  // The sessions newer than `file` that undo of it weighs: of this kind of
  // PC, readable, and accepted by undo; oldest first, each read whole.
  std::vector<SessionFile> later_sessions(const std::filesystem::path& file) const;

  Clock clock_;
};

}  // namespace vantrel
