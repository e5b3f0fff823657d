#pragma once
// Starting a command on Windows and collecting its output (WinBackend::run).
// Internal to sysaccess.

#include "sysaccess/backend.h"

namespace vantrel::win {

// See WinBackend::run for the contract.
CmdResult run_process(const Command& cmd, double timeout_seconds);

}  // namespace vantrel::win
