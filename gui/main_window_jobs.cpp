#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <algorithm>

#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "sysaccess/text_util.h"
#include "sysaccess/version.h"

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

void MainWindow::run_bg_any(Worker::Fn fn, std::function<void(std::any)> done, bool sink) {
  if (job_thread && job_thread->isRunning()) {
    QMessageBox::information(this, qs(APP_NAME), u"Still working on the last job."_s);
    return;
  }
  set_busy(true);
  // The previous job's thread has finished, so both may go now.
  worker.reset();
  job_thread = std::make_unique<QThread>();
  worker = std::make_unique<Worker>(std::move(fn), sink);
  worker->moveToThread(job_thread.get());
  connect(job_thread.get(), &QThread::started, worker.get(), &Worker::run);
  connect(worker.get(), &Worker::log, this, &MainWindow::append_log);
  connect(worker.get(), &Worker::progress, this, &MainWindow::on_progress);
  _pending = std::move(done);
  connect(worker.get(), &Worker::finished, this, &MainWindow::job_done);
  job_thread->start();
}

void MainWindow::_on_job_done() {
  if (!job_thread || !worker) return;
  job_thread->quit();
  job_thread->wait();
  std::any res = worker->result();
  set_busy(false);
  auto cb = std::move(_pending);
  _pending = nullptr;
  if (cb) guarded([&] { cb(std::move(res)); });
}

void MainWindow::set_busy(bool on) {
  for (QPushButton* b : {b_preview, b_apply, b_undo, b_hist, b_rp, b_sp, b_refresh, b_load}) {
    b->setEnabled(!on);
  }
  prog->setVisible(on);
  if (on) prog->setRange(0, 0);
}

void MainWindow::on_progress(int i, int n, const QString& name) {
  prog->setRange(0, std::max(n, 1));
  prog->setValue(i);
  prog->set_literal_text(QString::number(i) + u"/"_s + QString::number(n) + u"  "_s + name);
}

void MainWindow::append_log(const QString& line) {
  // One entry, one line: ids, file names and error texts from outside may
  // hold line breaks (U+2028 too, which the pane would break at) and
  // control characters.
  logbox->appendPlainText(qs(printable(ss(line))));
}

}  // namespace vantrel
