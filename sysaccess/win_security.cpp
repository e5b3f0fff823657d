#include "sysaccess/win_security.h"

namespace vantrel::platform {

bool trusted_data_owner(const std::string& owner, const std::string& self) {
  static const char* const kTrusted[] = {
      "S-1-5-18",                                                        // SYSTEM
      "S-1-5-32-544",                                                    // Administrators
      "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
  };
  for (const char* t : kTrusted) {
    if (owner == t) return true;
  }
  return !owner.empty() && owner == self;
}

std::string data_owner_refusal(const std::string& dir, const std::string& owner) {
  return "The data folder " + dir + " belongs to another user (" + owner +
         "); an administrator must delete it before Vantrel PC can use it.";
}

}  // namespace vantrel::platform
