#pragma once
// Undo in any order. For every target whose prior state an item's backups
// record (a registry value, a key the item created, a service's start type,
// a task's state, a power setting's values, the active power plan), the
// active items that changed it form a stack in the order they were applied,
// across sessions and within one. Only the top of a stack puts its recorded
// state back. An item undone below the top writes nothing for that target:
// it hands its recorded state to the nearest later item that changed it, so
// that undoing that one puts back the state from before both, and every
// order of undo ends where the PC began.
//
// A key that an item created counts as changed by every later item that
// writes into its tree: its creation goes on to the nearest of them, and the
// last one undone removes the tree when nothing else is in it.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/session_file.h"
#include "engine/tweak.h"

namespace vantrel {

// Targets of an undone item that a later item still holds, as its undo line
// tells them.
struct HeldBy {
  // The targets, as the line names them, in action order.
  std::vector<std::string> shown;
  // The holding item's tweak name (the catalog's) and its session's id.
  std::string tweak_name;
  std::string session_id;
};

// What undoing one step leaves alone.
struct Held {
  // Target ids, for Action::revert_except.
  std::set<std::string> ids;
  // One entry per holding item, nearest first.
  std::vector<HeldBy> by;
};

class UndoLayers {
 public:
  // `undone`: the session an undo walks, read whole for undo. `later`: the
  // sessions newer than it that take part (this kind of PC, files undo
  // accepts), oldest first. Items whose tweak the catalog lacks, or cannot
  // undo, hold nothing.
  UndoLayers(SessionFile undone, std::vector<SessionFile> later,
             const std::map<std::string, const Tweak*>& by_id);

  // For a step of the undone session, about to be undone: every target of
  // its oldest item's backups that a later active item (none of the step's
  // own) changed too has its recorded state handed to the nearest such item,
  // whose backup takes it in place of its own; the targets so held are
  // returned. Changes records only, never the PC; call mark_reverted after.
  Held take(const UndoStep& step);
  void mark_reverted(const UndoStep& step) { files_.front().mark_reverted(step); }

  SessionFile& undone() { return files_.front(); }
  // The undone session, then every later one that take() changed, in order.
  std::vector<const SessionFile*> to_write() const;

 private:
  struct Place {
    std::size_t file;
    std::size_t item;
  };
  struct ItemTarget {
    std::size_t action;
    Target target;
  };

  bool active(Place p) const;
  const std::vector<ItemTarget>& targets_of(Place p);
  // The record of action `action` of the item at `p`.
  Json& backup(Place p, std::size_t action);

  std::vector<SessionFile> files_;
  const std::map<std::string, const Tweak*>& by_id_;
  std::map<std::pair<std::size_t, std::size_t>, std::vector<ItemTarget>> cache_;
  std::set<std::size_t> changed_;
};

}  // namespace vantrel
