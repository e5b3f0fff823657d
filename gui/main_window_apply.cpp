// The dry run and the apply: confirmations, the job, the outcome box and
// the restart it offers.
#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "engine/preview_value.h"
#include "sysaccess/text_util.h"
#include "sysaccess/version.h"
#include "tweakactions/jobs.h"

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

void MainWindow::preview() {
  const auto sel = selected_tweaks();
  if (sel.empty()) {
    QMessageBox::information(this, qs(APP_NAME), u"Tick some tweaks first."_s);
    return;
  }
  QStringList lines;
  for (const auto& line : engine->preview(sel)) lines << qs(fill_preview_line(line, engine->ctx));
  TextDialog dlg(
      this, u"Dry run - "_s + QString::number(sel.size()) + u" tweaks (nothing has been changed)"_s,
      lines);
  dlg.exec();
}

bool MainWindow::_confirm(const std::vector<const Tweak*>& sel) {
  std::vector<ConfirmDialog::Item> expert;
  std::vector<ConfirmDialog::Item> one_way;
  for (const Tweak* t : sel) {
    if (t->tier == "expert")
      expert.emplace_back(qs(t->name), qs(t->warn.empty() ? t->desc : t->warn));
    if (!t->reversible()) one_way.emplace_back(qs(t->name), qs(t->desc));
  }
  if (!expert.empty()) {
    ConfirmDialog dlg(this, u"Expert tweaks - read before continuing"_s,
                      u"These lower the PC's security or can stop parts of Windows working. They "
                      "are backed up and can be undone, but the PC is exposed while they're on."_s,
                      expert, u"I understand the risks of these Expert tweaks"_s);
    if (dlg.exec() != QDialog::Accepted) return false;
  }
  if (!one_way.empty()) {
    ConfirmDialog dlg(this, u"One-way changes"_s,
                      u"Vantrel PC can't undo these. Removed apps can be reinstalled from the "
                      "Microsoft Store."_s,
                      one_way, u"I understand these can't be undone here"_s);
    if (dlg.exec() != QDialog::Accepted) return false;
  }
  return true;
}

void MainWindow::apply() {
  const auto sel = selected_tweaks();
  if (sel.empty()) {
    QMessageBox::information(this, qs(APP_NAME), u"Tick some tweaks first."_s);
    return;
  }
  if (!engine->info.admin) {
    QMessageBox::warning(this, qs(APP_NAME), u"Run Vantrel PC as Administrator to make changes."_s);
    return;
  }
  if (!_confirm(sel)) return;
  if (QMessageBox::question(this, qs(APP_NAME),
                            u"Apply "_s + QString::number(sel.size()) + u" tweaks now?"_s) !=
      QMessageBox::Yes) {
    return;
  }
  const bool with_rp = rp->isChecked();
  Engine* e = engine.get();
  // Written on the job thread, read in the done callback after the thread
  // has been waited for.
  auto error = std::make_shared<std::string>();
  run_bg(
      [e, sel, with_rp, error](JobContext& job) {
        try {
          return e->apply(sel, job.sink, with_rp, job.progress);
        } catch (...) {
          *error = error_text(std::current_exception());
          throw;
        }
      },
      [this, error](std::optional<ApplyResult> res) { _apply_done(std::move(res), *error); });
}

void MainWindow::_apply_done(std::optional<ApplyResult> res, const std::string& error) {
  if (!res) {
    // The run stopped outside a single tweak's work: some tweaks may have
    // changed, so say so and show the statuses as they are now.
    QMessageBox::warning(this, qs(APP_NAME), qs("The apply run stopped: " + error));
    refresh_status();
    return;
  }
  const ApplyResult& r = *res;
  append_log(qs("Done: " + std::to_string(r.ok.size()) + " applied, " +
                std::to_string(r.skipped.size()) + " already set, " +
                std::to_string(r.failed.size()) + " failed. Undo log saved."));

  std::vector<std::string> pieces;
  pieces.push_back(std::to_string(r.ok.size()) + " applied, " + std::to_string(r.skipped.size()) +
                   " were already set, " + std::to_string(r.failed.size()) + " failed.");
  if (!r.failed.empty()) {
    pieces.push_back("\nFailed (rolled back):");
    for (std::size_t i = 0; i < r.failed.size() && i < 12; ++i) {
      const auto& [id, why] = r.failed[i];
      auto it = engine->by_id.find(id);
      pieces.push_back("• " + (it != engine->by_id.end() ? it->second->name : id) + ": " + why);
    }
  }
  if (r.reboot == "reboot") pieces.push_back("\nRestart the PC to finish.");
  if (r.reboot == "logoff") pieces.push_back("\nSign out and back in to finish.");
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) text += (i ? "\n" : "") + pieces[i];

  QMessageBox box(this);
  box.setWindowTitle(qs(APP_NAME));
  box.setText(qs(text));
  QPushButton* restart = nullptr;
  if (r.reboot == "explorer") {
    restart = box.addButton(u"Restart Explorer now"_s, QMessageBox::AcceptRole);
    box.addButton(u"Later"_s, QMessageBox::RejectRole);
  } else if (r.reboot == "reboot") {
    restart = box.addButton(u"Restart PC now"_s, QMessageBox::AcceptRole);
    box.addButton(u"Later"_s, QMessageBox::RejectRole);
  } else {
    box.addButton(u"OK"_s, QMessageBox::RejectRole);
  }
  box.exec();

  if (restart != nullptr && box.clickedButton() == restart) {
    // A failed restart must not keep the statuses from being checked again.
    guarded([&] {
      if (r.reboot == "explorer") {
        restart_explorer(*engine->b);
      } else if (!engine->b->sim()) {
        effects.restart_pc(*engine->b);
      }
    });
  }
  refresh_status();
}

}  // namespace vantrel
