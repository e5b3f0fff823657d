#include "gui/main_window.h"

// The advisor's opening, which comes with the advisor dialog. It is connected
// to its button already.

namespace vantrel {

void MainWindow::open_advisor() {}

}  // namespace vantrel
