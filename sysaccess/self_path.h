#pragma once
// Where the running program's own file is, as the system reports it: never
// taken from the command line or the current folder, which the user (or a
// link, or a PATH search) decides.

#include <filesystem>

namespace vantrel {

// The absolute path of the running executable, links resolved. Throws
// std::runtime_error when the system cannot tell.
std::filesystem::path executable_path();

}  // namespace vantrel
