#pragma once
// The protocol every tweak action keeps: check, backup, apply, revert,
// describe. Actions hold no backend and no state: each call is handed the
// backend and the machine facts, so one object serves every run.

#include <string>
#include <string_view>

#include "sysaccess/backend.h"
#include "sysaccess/system_info.h"

namespace vantrel {

// true / false / none (cannot tell) / "na" (not on this PC).
enum class Check { Applied, NotApplied, Unknown, NotHere };

// A backup record: a JSON object, per kind, that must mean the same after a
// JSON write and read.
using Record = Json;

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
  // One line for the preview; reads only the action's own fields.
  virtual std::string describe() const;
};

}  // namespace vantrel
