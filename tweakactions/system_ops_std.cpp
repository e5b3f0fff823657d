#include <cctype>
#include <cstdlib>
#include <system_error>

#include "sysaccess/backend.h"
#include "sysaccess/text_util.h"
#include "tweakactions/system_ops.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace vantrel {

namespace fs = std::filesystem;

std::optional<std::string> StdSystemOps::env(const std::string& name) {
  if (const char* v = std::getenv(name.c_str())) return std::string(v);
#ifndef _WIN32
  // Windows compares variable names without regard to case; do the same.
  const std::string want = fold_case(name) + "=";
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    if (fold_case(entry.substr(0, want.size())) == want) return entry.substr(want.size());
  }
#endif
  return std::nullopt;
}

bool StdSystemOps::exists(const fs::path& p) {
  std::error_code ec;
  const bool there = fs::exists(p, ec);
  if (ec) throw fs::filesystem_error("cannot examine", p, ec);
  return there;
}

std::vector<fs::path> StdSystemOps::list(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path());
  return out;
}

bool StdSystemOps::is_plain_folder(const fs::path& p) {
  return fs::is_directory(fs::status(p)) && !fs::is_symlink(fs::symlink_status(p));
}

std::uint64_t StdSystemOps::file_size(const fs::path& p) {
  const auto st = fs::status(p);
  if (!fs::exists(st)) {
    throw fs::filesystem_error("cannot size", p,
                               std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return fs::is_regular_file(st) ? fs::file_size(p) : 0;
}

std::uint64_t StdSystemOps::tree_size(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return 0;  // a folder that cannot be listed adds nothing
  std::uint64_t total = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path p = it->path();
    const auto link = fs::symlink_status(p);
    if (fs::is_symlink(link)) {
      if (fs::is_directory(fs::status(p, ec))) continue;  // not descended into
      total += file_size(p);
    } else if (fs::is_directory(link)) {
      total += tree_size(p);
    } else {
      total += file_size(p);
    }
  }
  return total;
}

void StdSystemOps::remove_entry(const fs::path& p) { fs::remove(p); }

void StdSystemOps::remove_tree(const fs::path& dir) {
  if (fs::is_symlink(fs::symlink_status(dir))) {
    throw fs::filesystem_error("refusing to remove a linked folder", dir,
                               std::make_error_code(std::errc::operation_not_permitted));
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto st = fs::symlink_status(entry.path());
    if (fs::is_directory(st)) {
      remove_tree(entry.path());
    } else {
      fs::remove(entry.path());
    }
  }
  fs::remove(dir);
}

std::optional<fs::path> StdSystemOps::resolve(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return out;
}

bool StdSystemOps::is_link(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(p, ec));
}

void StdSystemOps::start_detached(const std::string& command_line) {
  throw BackendError("could not start " + command_line + ": only possible on Windows");
}

std::string expand_vars(const std::string& path, SystemOps& ops) {
  if (path.find('$') == std::string::npos && path.find('%') == std::string::npos) return path;
  auto varchar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  };
  std::string res;
  std::size_t i = 0;
  const std::size_t n = path.size();
  while (i < n) {
    const char c = path[i];
    if (c == '\'') {
      const auto close = path.find('\'', i + 1);
      if (close == std::string::npos) {
        res += path.substr(i);
        break;
      }
      res += path.substr(i, close - i + 1);
      i = close + 1;
    } else if (c == '%') {
      if (i + 1 < n && path[i + 1] == '%') {
        res += '%';
        i += 2;
        continue;
      }
      const auto close = path.find('%', i + 1);
      if (close == std::string::npos) {
        res += path.substr(i);
        break;
      }
      const std::string var = path.substr(i + 1, close - i - 1);
      auto v = ops.env(var);
      res += v ? *v : "%" + var + "%";
      i = close + 1;
    } else if (c == '$') {
      if (i + 1 < n && path[i + 1] == '$') {
        res += '$';
        i += 2;
      } else if (i + 1 < n && path[i + 1] == '{') {
        const auto close = path.find('}', i + 2);
        if (close == std::string::npos) {
          res += path.substr(i);
          break;
        }
        const std::string var = path.substr(i + 2, close - i - 2);
        auto v = ops.env(var);
        res += v ? *v : "${" + var + "}";
        i = close + 1;
      } else {
        std::size_t j = i + 1;
        while (j < n && varchar(path[j])) ++j;
        const std::string var = path.substr(i + 1, j - i - 1);
        auto v = var.empty() ? std::nullopt : ops.env(var);
        res += v ? *v : "$" + var;
        i = j;
      }
    } else {
      res += c;
      ++i;
    }
  }
  return res;
}

std::string _program_file(const std::string& command_line, const std::string& windows_dir) {
  std::string word;
  if (!command_line.empty() && command_line[0] == '"') {
    const auto close = command_line.find('"', 1);
    word = command_line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    word = command_line.substr(0, command_line.find_first_of(" \t"));
  }
  if (word.empty() || windows_dir.empty() || word.find_first_of("\\/:") != std::string::npos) {
    return {};
  }
  if (word.find('.') == std::string::npos) word += ".exe";
  const char last = windows_dir.back();
  return windows_dir + (last == '\\' || last == '/' ? "" : "\\") + word;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  auto low = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  std::size_t p = 0, s = 0, star = std::string_view::npos, mark = 0;
  while (s < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = s;
    } else if (p < pattern.size() && low(pattern[p]) == low(name[s])) {
      ++p;
      ++s;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      s = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace vantrel
