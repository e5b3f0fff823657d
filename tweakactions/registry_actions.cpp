/*
 * Turns wanted registry values into typed data, and reads, writes and deletes values and keys
 * through a Backend so that a change can be undone from a JSON record. The order is backup, then
 * apply with that record, then revert or revert_except, often with the record read back from a
 * file. Undo therefore tests the record's shape and paths before it changes the registry. targets
 * names what a record would touch, and revert_except passes over those whose ids are in the held
 * set. RegEach builds one Reg per child key and hands each its own part of the record.
 */
#include "tweakactions/registry_actions.h"

#include <cctype>
#include <regex>
#include <stdexcept>

#include "sysaccess/text_util.h"
#include "tweakactions/record_checks.h"
#include "tweakactions/substitute.h"

namespace vantrel {

using detail::refuse_undo;

namespace {

// Sign and magnitude are kept apart so that negative numbers and the full unsigned 64-bit range
// both fit: -1 is negative with mag 1, and 18446744073709551615 is mag alone. parse_int and big
// never give a negative zero.
struct BigInt {
  bool negative = false;
  std::uint64_t mag = 0;
};

// Reads an integer the way the catalog writes one in a text: blanks around
// it, an optional sign, 0x / 0o / 0b, single underscores between digits and
// after the prefix, no leading zero in a decimal number other than zero.
BigInt parse_int(const std::string& original) {
  // Throws on every call despite its return type, so code after a fail() runs only for input that
  // passed. The message quotes the text as given, blanks included.
  auto fail = [&]() -> BigInt {
    throw std::invalid_argument("Not a whole number: '" + original + "'");
  };
  const std::string s = strip_ascii_space(original);
  std::size_t i = 0;
  BigInt out;
  // At most one sign is taken. In "--1" the second one reaches the digit loop and fails there.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.negative = s[i++] == '-';
  unsigned base = 10;
  bool prefixed = false;
  // A lone "0" has no second character and stays decimal. "0x" passes here with no digits behind
  // it and fails after the loop.
  if (i + 1 < s.size() && s[i] == '0') {
    const char p = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i + 1])));
    if (p == 'x' || p == 'o' || p == 'b') {
      base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      prefixed = true;
      i += 2;
    }
  }
  std::string digits;
  bool last_underscore = false;
  // A prefix allows one underscore before the first digit: "0b_101" gives 5, while "_1" is
  // refused.
  bool allow_leading_underscore = prefixed;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '_') {
      if (last_underscore || (digits.empty() && !allow_leading_underscore)) fail();
      last_underscore = true;
      allow_leading_underscore = false;
      continue;
    }
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    // Letters are decoded in every base and refused here when too large for it: 'a' is 10, which
    // fits base 16 but not base 10.
    if (d < 0 || static_cast<unsigned>(d) >= base) fail();
    digits += c;
    last_underscore = false;
  }
  if (digits.empty() || last_underscore) fail();
  // Accepts "00" as zero and refuses "010". Digits after a prefix may begin with zeros, so "0x010"
  // is 16.
  if (base == 10 && digits.size() > 1 && digits[0] == '0') {
    if (digits.find_first_not_of('0') != std::string::npos) fail();
  }
  for (char c : digits) {
    const unsigned d =
        std::isdigit(static_cast<unsigned char>(c))
            ? static_cast<unsigned>(c - '0')
            : static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    // Tested before the multiplication, which would wrap. With mag 1844674407370955161 and base
    // 10, a last digit 5 just fits, while for 6 the limit drops to 1844674407370955160 and the
    // text is refused.
    if (out.mag > (UINT64_MAX - d) / base) {
      throw std::invalid_argument("Number too large for a registry value: '" + original + "'");
    }
    out.mag = out.mag * base + d;
  }
  // "-0" becomes plain zero, so non_negative accepts it for a QWORD.
  if (out.mag == 0) out.negative = false;
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blanks are dropped first, so even "9 0" reads as the byte 0x90. Other white space, such as a
// tab, may stand only between whole pairs: "90 12\t03" gives three bytes. An empty text gives no
// bytes.
Bytes parse_hex(const std::string& original) {
  std::string s;
  for (char c : original) {
    if (c != ' ') s += c;
  }
  Bytes out;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i == s.size()) break;
    // Digits are taken in pairs, so the single one left over in "901" fails the size test.
    if (i + 1 >= s.size() || hex_value(s[i]) < 0 || hex_value(s[i + 1]) < 0) {
      throw std::invalid_argument("Not hexadecimal bytes: '" + original + "'");
    }
    out.push_back(static_cast<std::uint8_t>(hex_value(s[i]) * 16 + hex_value(s[i + 1])));
    i += 2;
  }
  return out;
}

// Takes the two's complement of a negative number and keeps the low 32 bits: -1 becomes
// 4294967295, and 4294967296 becomes 0. Nothing is refused for its size here.
std::uint64_t low32(const BigInt& v) {
  const std::uint64_t twos = v.negative ? ~v.mag + 1 : v.mag;
  return twos & 0xFFFFFFFFull;
}

// Unlike low32 this refuses a negative number instead of wrapping it. The 64-bit magnitude passes
// unchanged, and `what` fills the message.
std::uint64_t non_negative(const BigInt& v, const std::string& what) {
  if (v.negative) throw std::invalid_argument("A " + what + " value cannot be negative");
  return v.mag;
}

BigInt big(std::int64_t v) {
  BigInt b;
  b.negative = v < 0;
  // The negation is done on the unsigned value, since -v would overflow for the smallest int64,
  // whose magnitude comes out as 9223372036854775808.
  b.mag = b.negative ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
  return b;
}

// Letter case is ignored only when both sides are single texts. Everything else uses the variant's
// own comparison, which also needs the same alternative: the text "1" is not the number 1, and the
// list {"A"} is not {"a"}.
bool same_value(const RegData& want, const RegData& have) {
  const auto* w = std::get_if<std::string>(&want);
  const auto* h = std::get_if<std::string>(&have);
  if (w && h) return fold_case(*w) == fold_case(*h);
  return want == have;
}

// For messages and for Target::shown; the backend gets path and name separately. An empty name
// means the key's default value.
std::string value_path(const std::string& path, const std::string& name) {
  return path + "\\" + (name.empty() ? "(Default)" : name);
}

// The record's "created_top" when it names keys to delete; nullopt for null,
// a missing member or an empty text. Refuses anything else that is not a
// key above `path`.
std::optional<std::string> created_top(const Record& bk, const std::string& path) {
  if (!bk.contains("created_top") || bk["created_top"].is_null()) return std::nullopt;
  const Json& top = bk["created_top"];
  if (!top.is_string()) {
    refuse_undo("the backup record for " + path + " holds " + detail::json_kind(top) +
                " as \"created_top\".");
  }
  const std::string t = top.get<std::string>();
  if (t.empty()) return std::nullopt;
  // Keeps undo's deletions on the action's own path: for HKCU\Software\App\Key, HKCU\Software\App
  // passes and HKCU\Software\Keep is refused.
  if (!detail::is_key_prefix(t, path)) {
    refuse_undo("the backup record for " + path + " names the key " + t +
                " as created by it, which is not a key above it; nothing was deleted.");
  }
  return t;
}

// Runs before members are looked up, so that an array or a bare text ends in a refusal that names
// the kind of JSON found.
void require_object(const Record& bk, const std::string& what) {
  if (!bk.is_object()) {
    refuse_undo("the backup record for " + what + " is " + detail::json_kind(bk) +
                ", not an object.");
  }
}

}  // namespace

std::string RegInput::text() const {
  struct Visit {
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(std::uint64_t v) const { return std::to_string(v); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const std::vector<std::string>& v) const {
      std::string out = "[";
      for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", '" : "'") + v[i] + "'";
      return out + "]";
    }
    // Borrows the form used in records, so a description and a record show the same digits.
    std::string operator()(const Bytes& v) const { return _jsonable(v, REG_BINARY_T)["hex"]; }
  };
  return std::visit(Visit{}, data_);
}

// ---- Reg ----

Reg::Reg(std::string path_, std::string name_, RegInput value_, std::string rtype_)
    : path(std::move(path_)),
      name(std::move(name_)),
      value(std::move(value_)),
      rtype(std::move(rtype_)) {
  // Called for its check alone: an unknown hive throws while the action is built, before any
  // backend is involved.
  split_path(path);
}

RegData Reg::_val(const MachineFacts& ctx) const {
  RegInput::Data v = value.data();
  // Works on a copy, so `value` keeps its placeholders and describe shows them unfilled. Filling
  // comes before the number is read, which lets "{ram_kb}" stand for a DWORD. Texts inside a list
  // are not filled.
  if (auto* s = std::get_if<std::string>(&v)) *s = _sub(*s, ctx);
  const bool dword = rtype == "DWORD";
  const bool qword = rtype == "QWORD";
  if (dword || qword) {
    BigInt n;
    if (auto* s = std::get_if<std::string>(&v))
      n = parse_int(*s);
    else if (auto* i = std::get_if<std::int64_t>(&v))
      n = big(*i);
    else if (auto* u = std::get_if<std::uint64_t>(&v))
      n.mag = *u;
    else
      throw std::invalid_argument("Not a number for " + rtype + ": " + value.text());
    // -1 becomes 4294967295 as a DWORD and throws as a QWORD.
    return dword ? low32(n) : non_negative(n, "QWORD");
  }
  if (rtype == "BINARY") {
    if (auto* s = std::get_if<std::string>(&v)) return parse_hex(*s);
  }
  // Takes whatever the branches above left, and turns a signed number into the unsigned form that
  // is stored. The type name is not judged here: "7" with an unknown rtype passes as a text, and
  // reg_type refuses the name in apply.
  struct Pass {
    RegData operator()(std::int64_t i) const { return non_negative(big(i), "registry"); }
    RegData operator()(std::uint64_t u) const { return u; }
    RegData operator()(const std::string& s) const { return s; }
    RegData operator()(const std::vector<std::string>& l) const { return l; }
    RegData operator()(const Bytes& b) const { return b; }
  };
  return std::visit(Pass{}, v);
}

Check Reg::check(Backend& b, const MachineFacts& ctx) const {
  auto have = b.reg_get(path, name);
  // Answers before _val runs, so an unreadable wanted value throws only when something is stored
  // to compare it with.
  if (!have) return Check::NotApplied;
  return same_value(_val(ctx), have->data) ? Check::Applied : Check::NotApplied;
}

Record Reg::backup(Backend& b, const MachineFacts&) const {
  auto have = b.reg_get(path, name);
  const bool key_existed = b.key_exists(path);
  // Has to be read before apply creates keys. With only HKCU\Software present, the path
  // HKCU\Software\A\B gives HKCU\Software\A, the top of the tree that undo may delete.
  auto top = first_missing(b, path);
  Record r = Record::object();
  r["key_existed"] = key_existed;
  r["exists"] = have.has_value();
  r["created_top"] = top ? Json(*top) : Json(nullptr);
  if (have) {
    r["value"] = _jsonable(have->data, have->type);
    // The stored type is recorded, not rtype, so that undo can bring back a text that a DWORD
    // replaced.
    r["type"] = have->type;
  }
  return r;
}

void Reg::apply(Backend& b, const MachineFacts& ctx, Record&) const {
  const RegData want = _val(ctx);
  // _val and reg_type both throw before reg_set is entered, so a bad value or type name leaves no
  // half-made key behind. The record is not used.
  b.reg_set(path, name, want, reg_type(rtype));
}

// Judges the record without touching the backend. targets, revert_except and RegEach::_checked
// rely on it before they read members without further tests.
void Reg::_check_record(const Record& bk) const {
  const std::string what = value_path(path, name);
  require_object(bk, what);
  if (!bk.contains("exists") || !bk["exists"].is_boolean()) {
    refuse_undo("the backup record for " + what +
                " does not say whether the value existed; the value was left as it is.");
  }
  if (bk["exists"].get<bool>()) {
    if (!bk.contains("value") || !bk.contains("type")) {
      refuse_undo("the backup record for " + what + " lacks the old value or its type.");
    }
    const Json& t = bk["type"];
    // The range is that of the std::uint32_t which revert_except reads from this member, so -4 is
    // refused rather than converted.
    if (!t.is_number_integer() || t.get<std::int64_t>() < 0 ||
        t.get<std::int64_t>() > 0xFFFFFFFFll) {
      refuse_undo("the backup record for " + what + " holds no valid registry type.");
    }
    try {
      // A trial conversion whose result is dropped; it turns an unreadable old value into a
      // refusal before anything is written.
      _from_json(bk["value"]);
    } catch (const std::invalid_argument& e) {
      refuse_undo("the backup record for " + what + " holds no valid old value (" + e.what() +
                  ").");
    }
  } else {
    // Called for its refusal alone. With "exists" true the member is not looked at, because that
    // undo writes the old value back and deletes no key.
    created_top(bk, path);
  }
}

void Reg::revert(Backend& b, const MachineFacts& ctx, const Record& bk) const {
  revert_except(b, ctx, bk, {});
}

std::vector<Target> Reg::targets(const Record& bk) const {
  try {
    _check_record(bk);
  } catch (const BackendError&) {
    // A record that undo would refuse has no targets. The refusal itself is raised by
    // revert_except.
    return {};
  }
  const std::string key = target_key(path);
  std::vector<Target> out;
  // The zero character marks where the key ends, since a value name may hold a backslash: value
  // b\c in key a and value c in key a\b get different ids. Folding the name makes its letter case
  // irrelevant.
  out.push_back({.id = "reg:" + key + std::string(1, '\0') + fold_case(name),
                 .shown = value_path(path, name),
                 .at = {},
                 .fields = {"exists", "value", "type"},
                 .key = key});
  // The same condition as in revert_except: a key is a target only where undo might delete one.
  if (!bk["exists"].get<bool>()) {
    if (auto top = created_top(bk, path)) {
      out.push_back({.id = "key:" + target_key(*top),
                     .shown = *top,
                     .at = {},
                     .fields = {},
                     .key = target_key(*top)});
    }
  }
  return out;
}

void Reg::revert_except(Backend& b, const MachineFacts&, const Record& bk,
                        const std::set<std::string>& held) const {
  // Must come before targets, which answers a bad record with an empty list; nothing would then
  // count as held.
  _check_record(bk);
  const std::vector<Target> mine = targets(bk);
  // `mine` has at most one target for each of the two prefixes, so the prefix alone picks the
  // value or the key tree.
  auto is_held = [&](std::string_view prefix) {
    for (const Target& t : mine) {
      if (t.id.starts_with(prefix) && held.count(t.id)) return true;
    }
    return false;
  };
  if (!is_held("reg:")) {
    // The value existed before, and so did its key, so the undo ends once the old data and type
    // are written.
    if (bk["exists"].get<bool>()) {
      b.reg_set(path, name, _from_json(bk["value"]), bk["type"].get<std::uint32_t>());
      return;
    }
    // Has to precede tree_has_values below, or the value that apply wrote would itself keep the
    // tree.
    b.reg_del_value(path, name);
  }
  // Empty keys in the tree do not keep it: an earlier undo in another order
  // may have left them, and they hold nothing to lose. A later change that
  // writes into the tree took it over and removes it in its own undo.
  if (is_held("key:")) return;
  if (auto top = created_top(bk, path)) {
    // A held value that still stands in the tree counts here as well, so the tree around it stays.
    // Keeping the tree raises no error.
    if (!b.tree_has_values(*top)) b.key_delete_tree(*top);
  }
}

std::string Reg::describe() const {
  return "Registry: " + value_path(path, name) + " = " + value.text() + " (" + rtype + ")";
}

// ---- RegKey ----

RegKey::RegKey(std::string path_) : path(std::move(path_)) { split_path(path); }

Check RegKey::check(Backend& b, const MachineFacts&) const {
  return b.key_exists(path) ? Check::Applied : Check::NotApplied;
}

Record RegKey::backup(Backend& b, const MachineFacts&) const {
  // Null when the key is already there, which makes the later undo delete nothing.
  auto top = first_missing(b, path);
  Record r = Record::object();
  r["created_top"] = top ? Json(*top) : Json(nullptr);
  return r;
}

void RegKey::apply(Backend& b, const MachineFacts&, Record&) const { b.key_create(path); }

void RegKey::revert(Backend& b, const MachineFacts& ctx, const Record& bk) const {
  revert_except(b, ctx, bk, {});
}

std::vector<Target> RegKey::targets(const Record& bk) const {
  std::optional<std::string> top;
  try {
    // The shape test comes first because a Reg record has a "created_top" too and would otherwise
    // pass for one of this kind.
    detail::require_shape(bk, {"created_top"}, path);
    top = created_top(bk, path);
  } catch (const BackendError&) {
    return {};
  }
  if (!top) return {};
  return {{.id = "key:" + target_key(*top),
           .shown = *top,
           .at = {},
           .fields = {},
           .key = target_key(*top)}};
}

void RegKey::revert_except(Backend& b, const MachineFacts&, const Record& bk,
                           const std::set<std::string>& held) const {
  detail::require_shape(bk, {"created_top"}, path);
  const auto top = created_top(bk, path);
  // Nothing was created, or the tree is already gone: the undo ends quietly.
  if (!top || !b.key_exists(*top)) return;
  // A later change that writes into the tree took it over.
  if (held.count("key:" + target_key(*top))) return;
  // Reg leaves such a tree without a word; here it is an error, since creating the key was the
  // whole change and it cannot be taken back.
  if (b.tree_has_values(*top)) {
    refuse_undo("the key " + *top + " holds values that creating " + path +
                " did not make; it was left in place.");
  }
  b.key_delete_tree(*top);
}

std::string RegKey::describe() const { return "Registry: create key " + path; }

// ---- RegDelKey ----

RegDelKey::RegDelKey(std::string path_) : path(std::move(path_)) { split_path(path); }

Check RegDelKey::check(Backend& b, const MachineFacts&) const {
  return b.key_exists(path) ? Check::NotApplied : Check::Applied;
}

Record RegDelKey::backup(Backend& b, const MachineFacts&) const {
  Record r = Record::object();
  if (!b.key_exists(path)) {
    r["existed"] = false;
    return r;
  }
  std::string id = random_uuid();  // named by its 32 hexadecimal digits
  // revert accepts only "key_" and 32 hexadecimal digits, so the hyphens have to go.
  std::erase(id, '-');
  const auto file = data_dir(b.sim()) / "backups" / ("key_" + id + ".reg");
  // A failing export throws from here, so no record that claims an export is returned.
  b.export_key(path, file);
  r["existed"] = true;
  r["file"] = path_to_utf8(file);
  return r;
}

namespace {

// Every key of a RegDelKey export must lie in the tree the action deletes.
KeyFilter in_tree(const std::string& top) {
  // `top` is captured by copy, so the filter does not depend on the caller's string. Whole key
  // names count: HKCU\Software\EvilTwin does not lie in HKCU\Software\Evil.
  return [top](const std::string& key) { return detail::is_key_prefix(top, key); };
}

}  // namespace

void RegDelKey::apply(Backend& b, const MachineFacts&, Record& bk) const {
  // The fresh export is read now with the reader that undo takes it back
  // with: a key whose export undo would refuse is not deleted at all.
  if (bk.is_object() && bk.contains("existed") && bk["existed"] == true) {
    if (!bk.contains("file") || !bk["file"].is_string()) {
      throw BackendError(path + " was not deleted: its backup names no export file.");
    }
    try {
      // Uses the same filter as revert, so both judge the export alike. A refusal leaves this
      // method before the deletion below.
      b.check_import(path_from_utf8(bk["file"].get<std::string>()), in_tree(path));
    } catch (const ImportRefused& e) {
      throw BackendError(path + " was not deleted, since undo could not put its export back: " +
                         e.what() + (e.key() ? " (" + detail::quoted(*e.key()) + ")." : "."));
    }
  }
  b.key_delete_tree(path);
}

namespace {

// Compares where two paths lead, not how they are spelled: ".." steps and links are resolved
// first. If either path cannot be resolved the answer is false, which makes revert refuse.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec1, ec2;
  auto ca = std::filesystem::weakly_canonical(a, ec1);
  auto cb = std::filesystem::weakly_canonical(b, ec2);
  if (ec1 || ec2) return false;
  const std::string sa = path_to_utf8(ca.lexically_normal());
  const std::string sb = path_to_utf8(cb.lexically_normal());
  return IS_WIN ? detail::iequal(sa, sb) : sa == sb;
}

}  // namespace

void RegDelKey::revert(Backend& b, const MachineFacts&, const Record& bk) const {
  detail::require_shape(bk, {"existed", "file"}, path);
  // A key that was absent at backup needs no undo, so this returns without an error.
  if (!bk.contains("existed") || bk["existed"] != true) return;
  if (!bk.contains("file") || !bk["file"].is_string()) return;
  const std::string file_text = bk["file"].get<std::string>();
  if (file_text.empty()) return;
  static const std::regex kName("key_[0-9a-f]{32}\\.reg");
  const auto file = path_from_utf8(file_text);
  // The whole file name must match, capital digits excluded. Name and folder are judged before the
  // file is looked for, so a path elsewhere is refused whether or not it exists.
  if (!std::regex_match(path_to_utf8(file.filename()), kName) ||
      !same_folder(file.parent_path(), data_dir(b.sim()) / "backups")) {
    refuse_undo("the backup record for " + path + " names the file " + file_text +
                ", which is not a key export in the data folder's backups; nothing was imported.");
  }
  std::error_code ec;
  // An export removed in the meantime ends the undo without an error and without a change.
  if (!std::filesystem::exists(file, ec)) return;
  // A well-named file may still have been written by someone else: it is
  // imported (as administrator, on the real PC) only when every key in it
  // lies in the tree this action deleted.
  try {
    b.import_file(file, in_tree(path));
  } catch (const ImportRefused& e) {
    if (e.key()) {
      refuse_undo("the key export " + file_text + " holds the key " + detail::quoted(*e.key()) +
                  ", which is not " + path + " or below it; nothing was imported.");
    }
    // The reader's own words would repeat the file's bytes; the name says
    // which file to look at.
    refuse_undo("the key export " + file_text + " for " + path +
                " cannot be read as a key export; nothing was imported.");
  }
}

std::string RegDelKey::describe() const {
  return "Registry: delete key " + path + " (exported first)";
}

// ---- RegEach ----

RegEach::RegEach(std::string parent_, std::string name_, RegInput value_, std::string rtype_,
                 std::string prefix_)
    : parent(std::move(parent_)),
      name(std::move(name_)),
      value(std::move(value_)),
      rtype(std::move(rtype_)),
      prefix(std::move(prefix_)) {
  split_path(parent);
}

// Gives bare child names in the backend's spelling and order. rfind from position 0 is a
// begins-with test, and an empty prefix matches every subkey.
std::vector<std::string> RegEach::_children(Backend& b) const {
  const std::string want = fold_case(prefix);
  std::vector<std::string> out;
  for (auto& sub : b.subkeys(parent)) {
    if (fold_case(sub).rfind(want, 0) == 0) out.push_back(sub);
  }
  return out;
}

// Reads the subkeys anew on each call, so check, backup and apply each see those that exist at
// that moment.
std::vector<Reg> RegEach::_regs(Backend& b) const {
  std::vector<Reg> out;
  for (const auto& child : _children(b))
    out.emplace_back(parent + "\\" + child, name, value, rtype);
  return out;
}

Check RegEach::check(Backend& b, const MachineFacts& ctx) const {
  const auto regs = _regs(b);
  // Without this an empty list would pass the loop below and count as Applied.
  if (regs.empty()) return Check::NotHere;
  for (const auto& r : regs) {
    if (r.check(b, ctx) != Check::Applied) return Check::NotApplied;
  }
  return Check::Applied;
}

Record RegEach::backup(Backend& b, const MachineFacts& ctx) const {
  Record items = Record::object();
  // The full child path is the member name, by which apply finds the entry again and _checked
  // tests it.
  for (const auto& r : _regs(b)) items[r.path] = r.backup(b, ctx);
  Record out = Record::object();
  out["items"] = std::move(items);
  return out;
}

void RegEach::apply(Backend& b, const MachineFacts& ctx, Record& bk) const {
  const bool has_items = bk.is_object() && bk.contains("items") && bk["items"].is_object();
  for (const auto& r : _regs(b)) {
    // A subkey that appeared after the backup has no entry, so undo could not restore it; it is
    // left alone.
    if (!has_items || !bk["items"].contains(r.path)) continue;
    r.apply(b, ctx, bk["items"][r.path]);
  }
}

void RegEach::revert(Backend& b, const MachineFacts& ctx, const Record& bk) const {
  revert_except(b, ctx, bk, {});
}

std::vector<Target> RegEach::targets(const Record& bk) const {
  std::vector<Reg> regs;
  try {
    regs = _checked(bk);
  } catch (const BackendError&) {
    return {};
  }
  std::vector<Target> out;
  // Also covers a record without "items", which must not be indexed below.
  if (regs.empty()) return out;
  std::size_t i = 0;
  for (const auto& [child, rec] : bk["items"].items()) {
    // _checked adds one Reg per entry in the same order, so the counter pairs each entry with its
    // Reg.
    for (Target t : regs[i++].targets(rec)) {
      // Reg gives places relative to its own record; the two steps in front make them count from
      // the whole one.
      t.at.insert(t.at.begin(), {"items", child});
      out.push_back(std::move(t));
    }
  }
  return out;
}

void RegEach::revert_except(Backend& b, const MachineFacts& ctx, const Record& bk,
                            const std::set<std::string>& held) const {
  // All entries are checked before the first one is reverted, so a bad last entry leaves the
  // earlier children untouched too.
  const std::vector<Reg> regs = _checked(bk);
  if (regs.empty()) return;
  std::size_t i = 0;
  for (const auto& [child, rec] : bk["items"].items()) regs[i++].revert_except(b, ctx, rec, held);
}

std::vector<Reg> RegEach::_checked(const Record& bk) const {
  require_object(bk, parent);
  if (!bk.contains("items") || bk["items"].is_null()) return {};
  const Json& items = bk["items"];
  if (!items.is_object()) {
    refuse_undo("the backup record for every subkey of " + parent + " holds " +
                detail::json_kind(items) + " as \"items\".");
  }
  // A record read back from a file is checked whole before anything changes.
  std::vector<Reg> regs;
  for (const auto& [child, rec] : items.items()) {
    if (!detail::is_direct_child(child, parent)) {
      refuse_undo("the backup record for every subkey of " + parent + " names " + child +
                  ", which is not a direct subkey of it; nothing was changed.");
    }
    // Only the subkeys the action covers: a planted entry for another child
    // of the parent would make undo write where apply never did.
    const std::string leaf = child.substr(child.find_last_of('\\') + 1);
    if (fold_case(leaf).rfind(fold_case(prefix), 0) != 0) {
      refuse_undo("the backup record for every subkey of " + parent + " names " + child +
                  ", whose name does not begin with " + prefix + "; nothing was changed.");
    }
    regs.emplace_back(child, name, value, rtype);
    // Checked through the child's own Reg, so "created_top" is measured against the child's path
    // and not the parent's.
    regs.back()._check_record(rec);
  }
  return regs;
}

std::string RegEach::describe() const {
  return "Registry: every " + parent + "\\" + prefix + "*\\" + name + " = " + value.text() + " (" +
         rtype + ")";
}

}  // namespace vantrel
