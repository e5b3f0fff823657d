#include "sysaccess/platform.h"

namespace vantrel::platform {

std::uint32_t os_build_number() { return 0; }
std::uint64_t total_physical_memory() { return 0; }
bool is_admin() { return true; }
bool relaunch_as_admin() { return false; }
std::string relaunch_parameters() { return ""; }
std::filesystem::path data_base_folder() { return std::filesystem::temp_directory_path(); }
void secure_data_folder(const std::filesystem::path&) {}

}  // namespace vantrel::platform
