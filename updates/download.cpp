#include "updates/download.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>

#include "sysaccess/self_path.h"
#include "tweakactions/system_ops.h"
#include "updates/installer.h"

namespace vantrel {

namespace {

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The scheme and the host name of an address, both lower-cased; user part
// and port left out.
std::pair<std::string, std::string> scheme_and_host(const std::string& url) {
  auto colon = url.find("://");
  if (colon == std::string::npos) return {"", ""};
  std::string scheme = lower(url.substr(0, colon));
  std::string rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  auto at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') {
    rest = rest.substr(0, rest.find(']') + 1);
  } else {
    rest = rest.substr(0, rest.find(':'));
  }
  return {scheme, lower(rest)};
}

// Removes the download folder, never following a link or junction in its
// place or inside it; every error is ignored.
void clear_folder(const std::filesystem::path& dir) {
  SystemOps& ops = default_system_ops();
  try {
    if (ops.is_link(dir)) return;
    if (ops.exists(dir)) ops.remove_tree(dir);
  } catch (...) {
  }
}

std::string installer_name(const std::string& file) {
  std::string name = file.substr(file.find_last_of("/\\") == std::string::npos ? 0 : file.find_last_of("/\\") + 1);
  if (name.size() >= 2 && name[1] == ':') name = name.substr(2);
  if (name.size() < 4 || lower(name.substr(name.size() - 4)) != ".exe") name += ".exe";
  return name;
}

std::mutex verified_mu;
std::map<std::string, std::pair<std::int64_t, std::string>>& verified() {
  static std::map<std::string, std::pair<std::int64_t, std::string>> m;
  return m;
}

}  // namespace

std::filesystem::path install_dir() {
  auto dir = executable_path().parent_path();
  if (lower(dir.filename().string()) == "bin") dir = dir.parent_path();
  return dir;
}

std::string download_to(const std::string& base, const std::filesystem::path& install,
                        const UpdateInfo& info, const DownloadProgress& progress, const StreamFn& stream) {
  auto [scheme, host] = scheme_and_host(info.url);
  if (scheme != "https" || host.empty() || host != scheme_and_host(base).second) {
    throw UpdateError("The update link is not on the update server - stopped.");
  }

  const std::filesystem::path folder = install / "Updates";
  if (default_system_ops().is_link(folder)) {
    // A link here would make the clean-up below empty a folder elsewhere.
    throw UpdateError("The update folder " + folder.string() + " is a link - stopped.");
  }
  clear_folder(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path target = folder / installer_name(info.file);

  Sha256 digest;
  std::int64_t got = 0;
  std::FILE* out = nullptr;
  auto close_out = [&] {
    bool ok = true;
    if (out != nullptr) ok = std::fclose(out) == 0;
    out = nullptr;
    return ok;
  };

  auto on_status = [&](long status) {
    if (status != 200) {
      throw UpdateError("The update server answered " + std::to_string(status) + " - stopped.");
    }
    // Exclusive creation: a file that survived the clean-up (held open by
    // someone) is never written into or run.
    out = create_new_file(target);
  };
  auto on_chunk = [&](std::string_view chunk) {
    if (out == nullptr) throw UpdateError("The update server sent no status - stopped.");
    if (got + static_cast<std::int64_t>(chunk.size()) > info.size) {
      close_out();
      clear_folder(folder);
      throw UpdateError("The download is bigger than the signed size - stopped.");
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) {
      throw std::filesystem::filesystem_error("Can't write the installer file", target,
                                              std::make_error_code(std::errc::io_error));
    }
    digest.update(chunk.data(), chunk.size());
    got += static_cast<std::int64_t>(chunk.size());
    if (progress) progress(got, info.size);
  };

  try {
    if (stream) {
      stream(info.url, on_status, on_chunk);
    } else {
      default_installer_stream(info.url, on_status, on_chunk);
    }
  } catch (...) {
    close_out();
    throw;
  }
  if (!close_out()) {
    clear_folder(folder);
    throw std::filesystem::filesystem_error("Can't write the installer file", target,
                                            std::make_error_code(std::errc::io_error));
  }

  const std::string sum_hex = digest.hex();
  if (got != info.size || sum_hex != info.sha256) {
    clear_folder(folder);
    throw UpdateError(
        "The download does not match the signed release - it was deleted and nothing was installed.");
  }
  {
    std::lock_guard lock(verified_mu);
    verified()[target.string()] = {info.size, info.sha256};
  }
  return target.string();
}

void run_installer(const std::string& path) {
  std::pair<std::int64_t, std::string> want;
  {
    std::lock_guard lock(verified_mu);
    auto it = verified().find(path);
    if (it == verified().end()) {
      throw UpdateError("The installer was not downloaded and verified by this program - not started.");
    }
    want = it->second;
  }
  start_verified_installer(path, want.first, want.second);
}

}  // namespace vantrel
