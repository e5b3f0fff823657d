#pragma once
// The operating-system seam of this layer: platform_posix.cpp off Windows,
// platform_win.cpp on Windows. Internal to sysaccess.

#include <cstdint>
#include <filesystem>
#include <string>

namespace vantrel::platform {

// The build number the OS reports (dwBuildNumber); 0 off Windows.
std::uint32_t os_build_number();
// Total physical memory in bytes; 0 when the query fails.
std::uint64_t total_physical_memory();
bool is_admin();
bool relaunch_as_admin();
// The parameter text that relaunch_as_admin hands the elevated copy: this
// process's arguments without the program, joined by quote_windows_args.
// Empty off Windows.
std::string relaunch_parameters();
// ProgramData on Windows (throws std::runtime_error when unset); the temp
// folder elsewhere.
std::filesystem::path data_base_folder();
// Makes sure only administrators can change the data folder `dir`, its
// parent (the company folder) and its "undo", "backups" and "logs" folders
// (see secure_data_folder in win_security.h): an elevated process creates
// what is missing and protects `dir`, any other only checks. Throws
// std::runtime_error with a ready message when a folder is missing (not
// elevated), belongs to another owner or is no plain folder (a file, a
// link), std::system_error when the system refuses. Does nothing off
// Windows.
void secure_data_folder(const std::filesystem::path& dir);
// Off Windows, where the data folder `dir` lies in the shared temporary
// folder: makes sure that it, its parent and its "undo", "backups" and
// "logs" folders are plain folders of the user's own that no one else may
// enter, creating what is missing (see secure_private_folder in
// private_folder.h). Throws std::runtime_error with a ready message for a
// link, a file or another user's folder there, std::system_error when the
// system refuses. Does nothing on Windows.
void secure_own_data_folder(const std::filesystem::path& dir);

}  // namespace vantrel::platform
