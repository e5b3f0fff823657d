#pragma once
// The owner rule for the data folder, apart from the Win32 calls so that it
// can be tested with any owner. Internal to sysaccess.

#include <string>

namespace vantrel::platform {

// Whether a data folder owned by the SID `owner` (string form, "S-1-5-...")
// may be used: SYSTEM, Administrators, TrustedInstaller and the process's own
// user `self`. Any other owner is another user who could have planted files
// there for the elevated undo to act on.
bool trusted_data_owner(const std::string& owner, const std::string& self);

// The message for a refused data folder.
std::string data_owner_refusal(const std::string& dir, const std::string& owner);

}  // namespace vantrel::platform
