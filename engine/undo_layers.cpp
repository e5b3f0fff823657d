#include "engine/undo_layers.h"

#include <algorithm>
#include <optional>

#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

// The object of `record` that `at` leads to; null when the record does not
// have it (then nothing is handed there).
Json* object_at(Json& record, const std::vector<std::string>& at) {
  Json* r = &record;
  for (const std::string& key : at) {
    if (!r->is_object()) return nullptr;
    auto it = r->find(key);
    if (it == r->end()) return nullptr;
    r = &*it;
  }
  return r->is_object() ? r : nullptr;
}

bool is_created_key(const Target& t) { return t.id.starts_with("key:"); }

// A registry target that can take over a created key: one whose record
// holds "created_top".
bool can_take_key(const Target& t) { return t.id.starts_with("reg:") || is_created_key(t); }

}  // namespace

UndoLayers::UndoLayers(SessionFile undone, std::vector<SessionFile> later,
                       const std::map<std::string, const Tweak*>& by_id)
    : by_id_(by_id) {
  files_.reserve(later.size() + 1);
  files_.push_back(std::move(undone));
  for (auto& s : later) files_.push_back(std::move(s));
}

bool UndoLayers::active(Place p) const {
  const auto& items = files_[p.file].items();
  return p.item < items.size() && !items[p.item].reverted;
}

const std::vector<UndoLayers::ItemTarget>& UndoLayers::targets_of(Place p) {
  auto [it, added] = cache_.try_emplace({p.file, p.item});
  if (!added) return it->second;
  const Json& item = files_[p.file].item(p.item);
  if (!item.is_object()) return it->second;
  auto id = item.find("id");
  auto bk = item.find("backups");
  if (id == item.end() || !id->is_string() || bk == item.end() || !bk->is_array()) {
    return it->second;
  }
  auto t = by_id_.find(id->get<std::string>());
  if (t == by_id_.end() || !t->second->reversible()) return it->second;
  const auto& actions = t->second->actions;
  const std::size_t pairs = std::min(actions.size(), bk->size());
  for (std::size_t a = 0; a < pairs; ++a) {
    for (Target& target : actions[a]->targets((*bk)[a])) {
      it->second.push_back({a, std::move(target)});
    }
  }
  return it->second;
}

Json& UndoLayers::backup(Place p, std::size_t action) {
  return files_[p.file].item_to_change(p.item).at("backups").at(action);
}

Held UndoLayers::take(const UndoStep& step) {
  Held held;
  const Place from{0, step.oldest};
  // Copied: hand-overs into items of the same session drop cache entries.
  const std::vector<ItemTarget> mine = targets_of(from);
  const std::set<std::size_t> own(step.items.begin(), step.items.end());
  using Key = std::pair<std::size_t, std::size_t>;
  // Per target of `mine`, the item that took it over.
  std::vector<std::optional<Key>> holder_of(mine.size());

  // From the last action to the first, as undo reverts them: when the step
  // changed one target twice, the first action's state, from before both,
  // is the one that lands last.
  for (std::size_t i = mine.size(); i-- > 0;) {
    const ItemTarget& mt = mine[i];
    const Target& t = mt.target;
    std::optional<Place> holder;
    std::size_t into = 0;
    std::vector<std::string> into_at;
    for (std::size_t f = 0; f < files_.size() && !holder; ++f) {
      const std::size_t n = files_[f].items().size();
      for (std::size_t k = f == 0 ? step.oldest + 1 : 0; k < n && !holder; ++k) {
        const Place p{f, k};
        if ((f == 0 && own.count(k)) || !active(p)) continue;
        for (const ItemTarget& it : targets_of(p)) {
          const bool hit = is_created_key(t)
                               ? can_take_key(it.target) && in_tree(it.target.key, t.key)
                               : it.target.id == t.id;
          if (!hit) continue;
          holder = p;
          into = it.action;
          into_at = it.target.at;
          break;
        }
      }
    }
    if (!holder) continue;

    Json* give = object_at(backup(from, mt.action), t.at);
    Json* take_in = object_at(backup(*holder, into), into_at);
    if (give == nullptr || take_in == nullptr) continue;
    if (is_created_key(t)) {
      (*take_in)["created_top"] = (*give)["created_top"];
    } else {
      for (const std::string& field : t.fields) {
        if (give->contains(field)) {
          (*take_in)[field] = (*give)[field];
        } else {
          take_in->erase(field);
        }
      }
    }
    held.ids.insert(t.id);
    changed_.insert(holder->file);
    holder_of[i] = Key{holder->file, holder->item};
    cache_.erase(*holder_of[i]);
  }

  // The line names the targets in action order, one entry per holder,
  // nearest first; a created key only when its holder holds no value of
  // this step inside it, which says as much.
  std::map<Key, std::size_t> by_holder;
  std::vector<Key> order;
  for (const auto& h : holder_of) {
    if (h && !by_holder.count(*h)) {
      by_holder[*h] = 0;
      order.push_back(*h);
    }
  }
  std::sort(order.begin(), order.end());
  for (const Key& h : order) {
    const SessionFile& s = files_[h.first];
    const std::string id = s.item(h.second).at("id").get<std::string>();
    by_holder[h] = held.by.size();
    held.by.push_back(
        {.shown = {},
         .tweak_name = by_id_.at(id)->name,
         .session_id = s.id().value_or(s.id_as_written().value_or(path_to_utf8(s.file().stem())))});
  }
  for (std::size_t i = 0; i < mine.size(); ++i) {
    if (!holder_of[i]) continue;
    const Target& t = mine[i].target;
    if (is_created_key(t)) {
      bool said = false;
      for (std::size_t j = 0; j < mine.size(); ++j) {
        said = said || (holder_of[j] == holder_of[i] && !is_created_key(mine[j].target) &&
                        in_tree(mine[j].target.key, t.key));
      }
      if (said) continue;
    }
    auto& shown = held.by[by_holder.at(*holder_of[i])].shown;
    if (std::find(shown.begin(), shown.end(), t.shown) == shown.end()) shown.push_back(t.shown);
  }
  return held;
}

// The undone session goes last: should a move fail half-way (on Windows a
// file another program holds open cannot be replaced), the later sessions
// already hold what was handed on while the undone items still read as
// active, and undoing them again hands the same states on once more. The
// other way round the undone mark would stand without its hand-over.
std::vector<const SessionFile*> UndoLayers::to_write() const {
  std::vector<const SessionFile*> out;
  for (std::size_t f : changed_) {
    if (f != 0) out.push_back(&files_[f]);
  }
  out.push_back(&files_.front());
  return out;
}

}  // namespace vantrel
