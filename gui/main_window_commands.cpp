#include <QPointer>

#include "gui/advisor_dialog.h"
#include "gui/main_window.h"

namespace vantrel {

void MainWindow::open_advisor() {
  // A new dialog per opening. It goes once it closes: a job it started may
  // still be running, and that job's result then finds no dialog and is
  // dropped.
  QPointer<AdvisorDialog> d = new AdvisorDialog(this);
  d->exec();
  delete d.data();
}

}  // namespace vantrel
