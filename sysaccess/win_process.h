#pragma once
// Starting a command on Windows and collecting its output (WinBackend::run).
// Internal to sysaccess.

#include <string>

#include "sysaccess/backend.h"

namespace vantrel::win {

// See WinBackend::run for the contract; `tools` is WinBackendOptions::tools
// (empty: the system folder).
CmdResult run_process(const Command& cmd, double timeout_seconds, const std::string& tools = {});

// How long the output pipes are still read after the started program has
// ended, for what a process it left behind writes.
inline constexpr double OUTPUT_GRACE_SECONDS = 2;

}  // namespace vantrel::win
