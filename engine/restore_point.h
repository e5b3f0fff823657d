#pragma once
// System Restore points and System Protection. The System Restore call itself
// sits behind RestorePointCall so tests can drive every outcome.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "sysaccess/backend.h"

namespace vantrel {

// The layouts SRSetRestorePointW takes (RESTOREPOINTINFOW, STATEMGRSTATUS):
// byte-packed, little-endian.
#pragma pack(push, 1)
struct RPInfo {
  std::uint32_t dwEventType = 0;      // 100 begin system change, 101 end
  std::uint32_t dwRestorePtType = 0;  // 12 settings change
  std::int64_t llSequenceNumber = 0;
  char16_t szDescription[256] = {};  // zero-terminated
};
struct SMStatus {
  std::uint32_t nStatus = 0;
  std::int64_t llSequenceNumber = 0;
};
#pragma pack(pop)
static_assert(sizeof(RPInfo) == 528);
static_assert(sizeof(SMStatus) == 12);

// Calls System Restore with `info`, the system filling `status`; true when the
// request was accepted. Throws when the call cannot be made at all.
using RestorePointCall = std::function<bool(const RPInfo& info, SMStatus& status)>;

// The system's own call: srclient.dll's SRSetRestorePointW, loaded from the
// system folder at each call. Throws std::runtime_error when the library or
// the function is missing (always, off Windows).
bool system_restore_call(const RPInfo& info, SMStatus& status);

inline constexpr const char* SR_FREQ_KEY =
    R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore)";
inline constexpr const char* SR_FREQ_VALUE = "SystemRestorePointCreationFrequency";

// Makes a restore point named `description` and reports (ok, message ready to
// show). The simulated PC only records it. On a real PC the creation-frequency
// value is held at 0 meanwhile and put back after in every outcome, and the
// key it lives in is deleted again when writing the value created it and
// nothing else has been written into it since; an error
// of the System Restore call falls back to PowerShell's Checkpoint-Computer.
// Throws only when reading the creation-frequency value fails. A failure to
// put it back does not change `ok`: when `put_back_error` is given it
// receives that error's message (none when the value came back),
// else the message ends with " (could not put back <value>: <error>)".
// `call` empty means the system's.
std::pair<bool, std::string> create_restore_point(
    Backend& b, const std::string& description, const RestorePointCall& call = {},
    std::optional<std::string>* put_back_error = nullptr);

// Turns System Protection on for the system drive; the PowerShell result as
// it came (success is exit code 0).
CmdResult enable_system_protection(Backend& b);

}  // namespace vantrel
