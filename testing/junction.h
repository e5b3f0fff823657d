#pragma once
// Directory junctions for the Windows tests (Windows builds only).

#include <cstdint>
#include <filesystem>

namespace vantrel::test {

// Makes `link` (created as an empty folder) a junction to `target`. False
// when the system refuses (Wine cannot make junctions); `error` then holds
// the Win32 error code.
bool make_junction(const std::filesystem::path& link, const std::filesystem::path& target,
                   std::uint32_t* error = nullptr);

}  // namespace vantrel::test
