#pragma once
// The protocol every tweak action keeps: check, backup, apply, revert,
// describe. Actions hold no backend and no state: each call is handed the
// backend and the machine facts, so one object serves every run.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sysaccess/backend.h"
#include "sysaccess/system_info.h"

namespace vantrel {

// true / false / none (cannot tell) / "na" (not on this PC).
enum class Check { Applied, NotApplied, Unknown, NotHere };

// A backup record: a JSON object, per kind, that must mean the same after a
// JSON write and read.
using Record = Json;

// One thing on the PC whose state from before the change a backup record
// holds. Undo in any order works from these: the active changes of one
// target form a stack in the order they were made, only the newest of them
// puts its recorded state back, and one undone below the top hands its state
// to the change just above it.
struct Target {
  // The same text for the same thing, whichever action records it, letter
  // case folded: "reg:" + key + a NUL + value name, "key:" + a key the change
  // created, "service:" + name, "task:" + path, "power:" + plan + "/" +
  // subgroup + "/" + setting + "/" + "ac" or "dc", "plan:active".
  std::string id;
  // How an undo line names it.
  std::string shown;
  // The members leading from the record to the object that holds the state.
  std::vector<std::string> at;
  // The members of that object that make up the state, handed on together;
  // empty for a created key, whose state is that object's "created_top".
  std::vector<std::string> fields;
  // For registry targets the key it lies in (a created key: that key), its
  // components folded and joined by backslashes; empty for the others. A change
  // to a target inside a created key's tree counts as a change to that key.
  std::string key;
};

// `path`'s components folded and joined by backslashes, as Target::key
// holds keys.
std::string target_key(const std::string& path);
// Whether `key` lies in the tree of `top` (both in the form of target_key).
bool in_tree(const std::string& key, const std::string& top);

class Action {
 public:
  virtual ~Action() = default;

  virtual std::string_view kind() const { return "action"; }
  // False when the change cannot be put back.
  virtual bool reversible() const { return true; }

  // Changes nothing. May throw; callers count a throw as Unknown.
  virtual Check check(Backend& b, const MachineFacts& ctx) const;
  // The state this action is about to overwrite (a fresh object each call).
  // May write files into the data folder. A throw fails the tweak.
  virtual Record backup(Backend& b, const MachineFacts& ctx) const;
  // Makes the change or throws (BackendError with a ready message). May add
  // members to `bk`, which the engine then stores as left.
  virtual void apply(Backend& b, const MachineFacts& ctx, Record& bk) const;
  // Puts back what `bk` holds, best effort; must also work after an apply
  // that failed part-way, and on a record read back from a session file.
  virtual void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const;
  // The targets whose state `bk` holds and that this action changed; none
  // for a record that revert would refuse, and for kinds that undo puts
  // back otherwise (the default). Reads only the record; never throws.
  virtual std::vector<Target> targets(const Record& bk) const;
  // As revert, but writes nothing for the targets whose ids are in `held`:
  // a later change still holds them. The default is revert.
  virtual void revert_except(Backend& b, const MachineFacts& ctx, const Record& bk,
                             const std::set<std::string>& held) const;
  // One line for the preview; reads only the action's own fields.
  virtual std::string describe() const;
};

}  // namespace vantrel
