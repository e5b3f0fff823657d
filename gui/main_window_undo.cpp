// Undo of the ticked tweaks, the undo history, the restore point, System
// Protection and the data folder.
#include <QMessageBox>

#include "engine/restore_point.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "gui/sessions_dialog.h"
#include "sysaccess/system_info.h"
#include "sysaccess/text_util.h"
#include "sysaccess/version.h"

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

void MainWindow::undo_sel() {
  std::vector<std::string> ids;
  for (const Tweak* t : selected_tweaks()) ids.push_back(t->id);
  if (ids.empty()) {
    QMessageBox::information(this, qs(APP_NAME),
                             u"Tick the tweaks to undo, or use Undo history."_s);
    return;
  }
  if (QMessageBox::question(this, qs(APP_NAME),
                            u"Put back the original settings for "_s + QString::number(ids.size()) +
                                u" tweaks?"_s) != QMessageBox::Yes) {
    return;
  }
  Engine* e = engine.get();
  run_bg([e, ids](JobContext& job) { return e->undo_tweaks(ids, job.sink); },
         [this](std::optional<int> n) {
           append_log(u"Undid "_s + QString::number(n.value_or(0)) + u" tweaks."_s);
           refresh_status();
         });
}

void MainWindow::history() {
  SessionsDialog dlg(this, *engine);
  dlg.exec();
  if (dlg.result_count != 0 || dlg.undo_failed) refresh_status();
}

void MainWindow::make_rp() {
  Engine* e = engine.get();
  run_bg(
      [e](JobContext&) {
        return create_restore_point(*e->b, "Vantrel PC manual", e->restore_call);
      },
      [this](std::optional<std::pair<bool, std::string>> r) {
        // A failure's message ends with the command's output, which may be
        // several lines: each its own log line.
        for (const auto& line : printable_lines(r ? r->second : "Restore point failed")) {
          append_log(qs(line));
        }
      });
}

void MainWindow::sys_protect() {
  Engine* e = engine.get();
  run_bg([e](JobContext&) { return enable_system_protection(*e->b); },
         [this](std::optional<CmdResult> r) {
           if (r && r->code == 0) {
             append_log(u"System Protection turned on for C:"_s);
           } else {
             // The command's output may be several lines: each its own log line.
             for (const auto& line : printable_lines("Could not turn on System Protection: " +
                                                     (r ? r->out : std::string()))) {
               append_log(qs(line));
             }
           }
         });
}

// The folder of this run's PC: a simulated run's files are not the real PC's.
void MainWindow::open_folder() { effects.open_folder(data_dir(engine->b->sim())); }

}  // namespace vantrel
