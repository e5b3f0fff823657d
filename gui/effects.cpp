#include "gui/effects.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "gui/qt_text.h"
#include "sysaccess/backend.h"
#include "sysaccess/text_util.h"

namespace vantrel {

WindowEffects system_effects() {
  WindowEffects fx;
  fx.restart_pc = [](Backend& b) { b.run(Command("shutdown /r /t 5")); };
  fx.open_folder = [](const std::filesystem::path& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(qs(path_to_utf8(folder))));
  };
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
