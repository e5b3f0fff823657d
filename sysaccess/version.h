/*
 * Shares the names and version string as compile-time constants, one definition program-wide.
 */
#pragma once

namespace vantrel {

inline constexpr const char* COMPANY = "Brindlecor LLC";
inline constexpr const char* APP_NAME = "Brindlecor Vantrel PC";
inline constexpr const char* APP_VERSION = "1.1.4";

}  // namespace vantrel
