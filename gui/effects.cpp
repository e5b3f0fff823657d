#include "gui/effects.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "gui/qt_text.h"
#include "sysaccess/backend.h"
#include "sysaccess/text_util.h"

namespace vantrel {

namespace {

// The simulated PC's file dialog: never destroyed, since its destructor is
// where Qt writes its settings; the process's end takes it. Qt's own dialog,
// since the Windows one keeps a list of recent files in the registry too.
QFileDialog* kept_dialog() {
  static auto* dialog = [] {
    auto* d = new QFileDialog;
    d->setOption(QFileDialog::DontUseNativeDialog);
    return d;
  }();
  return dialog;
}

// What getSaveFileName and getOpenFileName ask, through the kept dialog.
QString ask_kept(QWidget* parent, const QString& caption, const QString& start,
                 const QString& filter, bool save) {
  QFileDialog* d = kept_dialog();
  // Over the window while it asks, but its child no longer than that: a
  // child is destroyed with its parent.
  const Qt::WindowFlags flags = d->windowFlags();
  d->setParent(parent, flags);
  d->setWindowTitle(caption);
  d->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  d->setNameFilter(filter);
  d->selectFile(start);
  const bool chosen = d->exec() == QDialog::Accepted;
  d->setParent(nullptr, flags);
  const QStringList files = d->selectedFiles();
  return chosen && !files.isEmpty() ? files.first() : QString();
}

}  // namespace

WindowEffects system_effects(bool simulated) {
  WindowEffects fx;
  fx.restart_pc = [](Backend& b) { b.run(Command("shutdown /r /t 5")); };
  fx.open_folder = [](const std::filesystem::path& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(qs(path_to_utf8(folder))));
  };
  if (simulated) {
    fx.save_file = [](QWidget* parent, const QString& caption, const QString& start,
                      const QString& filter) {
      return ask_kept(parent, caption, start, filter, true);
    };
    fx.open_file = [](QWidget* parent, const QString& caption, const QString& start,
                      const QString& filter) {
      return ask_kept(parent, caption, start, filter, false);
    };
    return fx;
  }
  fx.save_file = [](QWidget* parent, const QString& caption, const QString& start,
                    const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
  };
  fx.open_file = [](QWidget* parent, const QString& caption, const QString& start,
                    const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
  };
  return fx;
}

}  // namespace vantrel
