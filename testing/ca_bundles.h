#pragma once
// CA bundles damaged the ways a copied or hand-edited cacert.pem is damaged,
// made from a sound one, for the tests of the transport and the self-check.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace vantrel::test {

inline constexpr const char* kBegin = "-----BEGIN CERTIFICATE-----";
inline constexpr const char* kEnd = "-----END CERTIFICATE-----";

// Where each certificate block of `pem` begins, in file order.
inline std::vector<std::size_t> cert_starts(const std::string& pem) {
  std::vector<std::size_t> out;
  for (auto at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at + 1)) {
    out.push_back(at);
  }
  return out;
}

// The line (from 1) on which block `index` (from 0) begins.
inline std::size_t cert_line(const std::string& pem, std::size_t index) {
  const auto at = cert_starts(pem).at(index);
  return 1 + static_cast<std::size_t>(
                 std::count(pem.begin(), pem.begin() + static_cast<long>(at), '\n'));
}

// The block's first line of base64 made characters that are no base64.
inline std::string spoiled(std::string pem, std::size_t index) {
  const auto line = pem.find('\n', cert_starts(pem).at(index)) + 1;
  const auto end = pem.find_first_of("\r\n", line);
  std::fill(pem.begin() + static_cast<long>(line), pem.begin() + static_cast<long>(end), '*');
  return pem;
}

// The block with the second half of its base64 lines gone, its end marker
// kept: valid base64 of too few bytes.
inline std::string truncated(std::string pem, std::size_t index) {
  const auto start = pem.find('\n', cert_starts(pem).at(index)) + 1;
  const auto end = pem.find(kEnd, start);
  const std::size_t lines = static_cast<std::size_t>(std::count(
      pem.begin() + static_cast<long>(start), pem.begin() + static_cast<long>(end), '\n'));
  std::size_t cut = start;
  for (std::size_t i = 0; i < lines / 2; ++i) cut = pem.find('\n', cut) + 1;
  pem.erase(cut, end - cut);
  return pem;
}

// The bundle cut off inside its last block, before that block's end marker.
inline std::string cut_off(const std::string& pem) {
  const auto last = cert_starts(pem).back();
  return pem.substr(0, pem.find('\n', pem.find('\n', last) + 1) + 1);
}

// A blank between block `index`'s begin marker and its line end.
inline std::string blank_after_begin(std::string pem, std::size_t index) {
  pem.insert(cert_starts(pem).at(index) + std::string(kBegin).size(), " ");
  return pem;
}

// `pem` followed by comment lines up to exactly `size` bytes (`pem` ends in
// a line end and is shorter).
inline std::string padded(std::string pem, std::size_t size) {
  while (pem.size() + 80 < size) pem += "# " + std::string(77, '-') + "\n";
  pem += "#" + std::string(size - pem.size() - 2, '-') + "\n";
  return pem;
}

}  // namespace vantrel::test
