#pragma once
// Small text and path helpers of the engine. Texts are UTF-8; cuts go by code
// points so a cut text stays valid UTF-8.

#include <cstddef>
#include <filesystem>
#include <string>

namespace vantrel {

// The first `n` code points of `s` (a broken sequence counts as one byte).
std::string utf8_prefix(const std::string& s, std::size_t n);
// `s` as UTF-16, cut to at most `units` code units without splitting a
// surrogate pair; broken UTF-8 becomes U+FFFD.
std::u16string utf16_prefix(const std::string& s, std::size_t units);
// `s` without ASCII white space at both ends.
std::string strip(const std::string& s);
// ASCII lower case.
std::string ascii_lower(std::string s);

std::string path_to_utf8(const std::filesystem::path& p);
std::filesystem::path path_from_utf8(const std::string& s);

}  // namespace vantrel
