#pragma once
// The registry action kinds: one value (Reg), an empty key (RegKey), a whole
// key deleted after an export (RegDelKey), and one value in every matching
// subkey of a parent (RegEach). All are undone exactly from their records.

#include <concepts>
#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "tweakactions/action.h"

namespace vantrel {

// A wanted registry value as the catalog writes it: an integer (DWORD,
// QWORD), a text (which may hold {placeholders} and may stand for a number or
// for hexadecimal bytes), a list of texts (MULTI_SZ) or a byte string.
class RegInput {
 public:
  using Data =
      std::variant<std::int64_t, std::uint64_t, std::string, std::vector<std::string>, Bytes>;

  template <std::integral T>
  RegInput(T v) {  // NOLINT: implicit on purpose, Reg(path, name, 0)
    if constexpr (std::is_same_v<T, bool>) {
      data_ = std::int64_t{v ? 1 : 0};
    } else if constexpr (std::is_signed_v<T>) {
      data_ = static_cast<std::int64_t>(v);
    } else {
      data_ = static_cast<std::uint64_t>(v);
    }
  }
  RegInput(const char* text) : data_(std::string(text)) {}
  RegInput(std::string text) : data_(std::move(text)) {}
  RegInput(std::vector<std::string> list) : data_(std::move(list)) {}
  RegInput(Bytes bytes) : data_(std::move(bytes)) {}

  const Data& data() const { return data_; }
  // As describe writes it: an integer in decimal, a text as it is, a list as
  // ['a', 'b'], bytes as lower-case hexadecimal digits.
  std::string text() const;

 private:
  Data data_;
};

// Sets one value. Record: {"key_existed", "exists", "created_top"[, "value",
// "type"]}.
class Reg : public Action {
 public:
  // Throws std::invalid_argument "Unknown hive in <path>" for a bad hive.
  Reg(std::string path, std::string name, RegInput value, std::string rtype = "DWORD");

  std::string_view kind() const override { return "reg"; }
  // Applied when the stored value equals the wanted one (texts without
  // regard to letter case; the registry type is not compared). NotApplied for
  // a missing value. Throws for a wanted value that cannot be read.
  Check check(Backend& b, const MachineFacts& ctx) const override;
  Record backup(Backend& b, const MachineFacts& ctx) const override;
  // Writes the wanted value (creating missing keys). Throws before writing
  // for an unreadable value or an rtype outside REG_TYPES.
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  // Writes the old value back with its old type, or deletes the value and
  // the keys that apply created, unless a value lies anywhere among them by
  // then (empty keys do not keep them).
  // Throws BackendError "Not undone: ..." without changing anything for a
  // record that is malformed or whose "created_top" is not a key above
  // `path` at depth two or more.
  void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const override;
  // The value, and the key that apply created (when the value was new).
  std::vector<Target> targets(const Record& bk) const override;
  // Leaves the value as it is when it is held, and the created keys when
  // they are.
  void revert_except(Backend& b, const MachineFacts& ctx, const Record& bk,
                     const std::set<std::string>& held) const override;
  std::string describe() const override;

  // The wanted value: placeholders filled, numbers and hex texts read, a
  // DWORD cut to its low 32 bits. Throws std::invalid_argument.
  RegData _val(const MachineFacts& ctx) const;
  // Throws "Not undone: ..." when `bk` cannot be a record of this action.
  void _check_record(const Record& bk) const;

  const std::string path;
  const std::string name;
  const RegInput value;
  const std::string rtype;
};

// Creates an empty key. Record: {"created_top"}.
class RegKey : public Action {
 public:
  explicit RegKey(std::string path);

  std::string_view kind() const override { return "regkey"; }
  Check check(Backend& b, const MachineFacts& ctx) const override;
  Record backup(Backend& b, const MachineFacts& ctx) const override;
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  // Deletes the tree of "created_top" when no value lies anywhere in it,
  // whatever empty keys it holds. Throws BackendError "Not undone: ...",
  // deleting nothing, for a record with members other than "created_top", a
  // "created_top" that is not above `path`, and a tree that holds a value.
  void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const override;
  // The key that apply created; none when it existed.
  std::vector<Target> targets(const Record& bk) const override;
  void revert_except(Backend& b, const MachineFacts& ctx, const Record& bk,
                     const std::set<std::string>& held) const override;
  std::string describe() const override;

  const std::string path;
};

// Deletes a key tree after exporting it to data_dir(b.sim())/"backups"/
// "key_<32 hex>.reg". Record: {"existed"[, "file"]}.
class RegDelKey : public Action {
 public:
  explicit RegDelKey(std::string path);

  std::string_view kind() const override { return "regdelkey"; }
  Check check(Backend& b, const MachineFacts& ctx) const override;
  // Exports the key when it exists; the export's BackendError passes up.
  Record backup(Backend& b, const MachineFacts& ctx) const override;
  // Deletes the tree, once the backend has read the record's export as
  // revert will import it (check_import, every key within `path`). An
  // export that would not be taken back throws BackendError "<path> was not
  // deleted, ..." with the reason, and the key stays.
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  // Imports the exported file when it still exists. Refuses ("Not undone:
  // ...", importing nothing) a record with members other than "existed" and
  // "file", a file that is not a key_<32 hex>.reg file in the "backups" of
  // b's data folder, and one that cannot be read as an export or names a key
  // outside `path`.
  void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const override;
  std::string describe() const override;

  const std::string path;
};

// Sets one value in every subkey of `parent` whose name begins with
// `prefix` (any letter case). Record: {"items": {child path: Reg record}}.
class RegEach : public Action {
 public:
  RegEach(std::string parent, std::string name, RegInput value, std::string rtype = "DWORD",
          std::string prefix = "");

  std::string_view kind() const override { return "regeach"; }
  // NotHere without matching subkeys.
  Check check(Backend& b, const MachineFacts& ctx) const override;
  Record backup(Backend& b, const MachineFacts& ctx) const override;
  // Writes only the subkeys that the record holds and that still exist.
  void apply(Backend& b, const MachineFacts& ctx, Record& bk) const override;
  // Reverts every recorded child, in order. Refuses the whole record
  // ("Not undone: ...") when any entry is not a direct subkey of `parent` or
  // is no valid Reg record for it.
  void revert(Backend& b, const MachineFacts& ctx, const Record& bk) const override;
  // Those of every recorded child, as Reg gives them, found under "items".
  std::vector<Target> targets(const Record& bk) const override;
  void revert_except(Backend& b, const MachineFacts& ctx, const Record& bk,
                     const std::set<std::string>& held) const override;
  std::string describe() const override;

  std::vector<std::string> _children(Backend& b) const;
  std::vector<Reg> _regs(Backend& b) const;
  // One Reg per recorded child, in the record's order, each record checked;
  // refuses as revert does.
  std::vector<Reg> _checked(const Record& bk) const;

  const std::string parent;
  const std::string name;
  const RegInput value;
  const std::string rtype;
  const std::string prefix;
};

}  // namespace vantrel
