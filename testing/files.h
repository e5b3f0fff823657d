#pragma once
// Whole files as bytes, for tests that read back what the program wrote or
// plant what it must read.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vantrel::test {

// The bytes of `p`; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The argument lists that a scripted fake tool recorded in `log`, one start
// after another: each argument on a line of its own, each start closed by a
// line "--". None when the tool never ran.
inline std::vector<std::vector<std::string>> fake_tool_calls(const std::filesystem::path& log) {
  std::vector<std::vector<std::string>> all(1);
  std::ifstream f(log, std::ios::binary);
  for (std::string line; std::getline(f, line);) {
    if (line == "--") {
      all.emplace_back();
    } else {
      all.back().push_back(line);
    }
  }
  all.pop_back();
  return all;
}

}  // namespace vantrel::test
