#pragma once
// The order of release versions: numbers first, then the pre-release tag.

#include <array>
#include <optional>
#include <string>

namespace vantrel {

// A version read into four numbers (missing ones 0) and its tag ("" for a
// release).
struct VersionKey {
  std::array<std::string, 4> numbers;  // decimal digits without leading zeros ("0" for zero)
  std::string tag;
  friend bool operator==(const VersionKey&, const VersionKey&) = default;
};

// Reads "v?N(.N){0,3}(-tag)?" after trimming blanks; nullopt for anything
// else (an upper-case V, a fifth number, an empty tag, a line feed in the
// tag). Numbers of any length are kept by value, as digit texts.
std::optional<VersionKey> _vkey(const std::string& text);

// True when `new_version` names a later release than `current`: numbers
// compared by value, a release later than its pre-releases, two tags in plain
// character order. False when either text cannot be read.
bool is_newer(const std::string& new_version, const std::string& current);

}  // namespace vantrel
