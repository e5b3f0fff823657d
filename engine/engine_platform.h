#pragma once
// The engine's operating-system seam: engine_platform_posix.cpp off Windows,
// engine_platform_win.cpp on Windows. Internal to the engine.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "sysaccess/backend.h"

namespace vantrel::engine_platform {

// Creates `path` as an empty file in one step that no other process can slip
// between; false (nothing touched) when anything of that name exists already.
// Throws std::filesystem::filesystem_error for any other failure.
bool create_new_file(const std::filesystem::path& path);

// The environment variable as UTF-8, or nullopt when it is unset.
std::optional<std::string> env_utf8(const char* name);

// The backend an engine gets when it is given none: the real one on Windows.
std::unique_ptr<Backend> default_backend();

}  // namespace vantrel::engine_platform
