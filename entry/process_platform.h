#pragma once
// What the process entry does differently per system: process_win.cpp on
// Windows, process_posix.cpp elsewhere. Internal to entry.

#include <string>
#include <vector>

namespace vantrel::process {

// Windows: attaches to the parent's console (standard streams that are not
// redirected go to it; without a console they go to the null device) and
// sets the taskbar identity "<COMPANY>.<APP_NAME>" when the shell offers the
// call. Nothing elsewhere. Never throws.
void prepare();

// The process arguments after the program path, as UTF-8 (Windows: split
// from the wide command line by the system's rules).
std::vector<std::string> arguments(int argc, char** argv);

}  // namespace vantrel::process
