// A build without the window: the self-check says so.
#include <stdexcept>

#include "entry/selftest_parts.h"

namespace vantrel {

void selfcheck_qt_widgets() { throw std::runtime_error("Qt Widgets is not part of this build."); }
void selfcheck_qt_gui() { throw std::runtime_error("Qt GUI is not part of this build."); }
void selfcheck_gui() { throw std::runtime_error("The window is not part of this build."); }

}  // namespace vantrel
