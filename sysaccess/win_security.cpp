#include "sysaccess/win_security.h"

#include <stdexcept>

namespace vantrel::platform {

namespace fs = std::filesystem;

bool trusted_data_owner(const std::string& owner) {
  static const char* const kTrusted[] = {
      "S-1-5-18",                                                        // SYSTEM
      "S-1-5-32-544",                                                    // Administrators
      "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
  };
  for (const char* t : kTrusted) {
    if (owner == t) return true;
  }
  return false;
}

std::string data_owner_refusal(const std::string& dir, const std::string& owner) {
  return "The data folder " + dir + " belongs to another user (" + owner +
         "); an administrator must delete it before Vantrel PC can use it.";
}

namespace {

std::string text_of(const fs::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

enum class Protect { none, dacl };

// Makes sure `dir` is a plain folder with a trusted owner, creating it first
// when elevated. True when this call created it.
bool ensure(const fs::path& dir, Protect protect, bool admin, const FolderCalls& c) {
  FolderKind kind = c.kind(dir);
  if (kind == FolderKind::missing) {
    if (!admin) {
      throw std::runtime_error("The data folder " + text_of(dir) +
                               " does not exist yet; run Vantrel PC once as administrator to "
                               "create it.");
    }
    if (c.create(dir, protect == Protect::dacl)) return true;
    kind = c.kind(dir);  // made by someone else meanwhile: judged like any other
  }
  if (kind != FolderKind::folder) {
    throw std::runtime_error("The data folder " + text_of(dir) +
                             " is not a plain folder; remove it and start again.");
  }
  if (c.keeps_security()) {
    std::string owner = c.owner(dir);
    if (!trusted_data_owner(owner)) {
      throw std::runtime_error(data_owner_refusal(text_of(dir), owner));
    }
  }
  return false;
}

}  // namespace

void secure_data_folder(const fs::path& dir, const FolderCalls& c) {
  const bool admin = c.elevated();
  fs::path company = dir.parent_path();
  // The company folder's owner too: whoever owns it could swap the program's
  // folder underneath.
  ensure(company, Protect::dacl, admin, c);
  bool made = ensure(dir, Protect::dacl, admin, c);
  // Only when the permissions differ: putting them on again would spread
  // them over every file below at each call.
  if (admin && !made && c.keeps_security() && !c.protected_dacl(dir)) c.protect(dir);
  // Made after the folder is secured, so that they inherit its permissions;
  // an older folder may hold a junction or another user's folder under these
  // names.
  for (const char* sub : {"undo", "backups", "logs"}) ensure(dir / sub, Protect::none, admin, c);
}

}  // namespace vantrel::platform
