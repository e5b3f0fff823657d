#pragma once
// The self-check's look at the window side: Qt and the window component.
// Each throws std::runtime_error with the reason when its part is missing or
// unusable; a build without the window has them throw "not part of this
// build".

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel {

void selfcheck_qt_widgets();
void selfcheck_qt_gui();
void selfcheck_gui();

// The report's lines for an executable in `exe_dir`; `ok` tells the verdict.
std::vector<std::string> selftest_lines(const std::filesystem::path& exe_dir, bool& ok);

}  // namespace vantrel
