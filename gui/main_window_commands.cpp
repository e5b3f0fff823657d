#include "gui/main_window.h"

// The commands whose flows come with the preview and apply, undo, profile and
// advisor work. Each is connected to its button already.

namespace vantrel {

void MainWindow::open_advisor() {}
void MainWindow::preview() {}
void MainWindow::apply() {}
void MainWindow::undo_sel() {}
void MainWindow::history() {}
void MainWindow::make_rp() {}
void MainWindow::sys_protect() {}
void MainWindow::save_profile() {}
void MainWindow::load_profile() {}
void MainWindow::open_folder() {}

}  // namespace vantrel
