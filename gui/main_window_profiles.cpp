// Profiles: the ticked tweak ids saved to a file, and a file's ids made the
// selection again.
#include <QMessageBox>
#include <set>

#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "sysaccess/text_util.h"
#include "sysaccess/version.h"

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

void MainWindow::save_profile() {
  if (checked.empty()) {
    QMessageBox::information(this, qs(APP_NAME), u"Nothing selected."_s);
    return;
  }
  const QString path = effects.save_file(this, u"Save profile"_s, u"VantrelPC_profile_v1.json"_s,
                                         u"Profile (*.json)"_s);
  if (path.isEmpty()) return;
  Engine::save_profile(path_from_utf8(ss(path)),
                       std::vector<std::string>(checked.begin(), checked.end()));
  append_log(u"Saved "_s + QString::number(checked.size()) + u" tweaks to "_s + path);
}

void MainWindow::load_profile() {
  const QString path = effects.open_file(this, u"Load profile"_s, QString(), u"Profile (*.json)"_s);
  if (path.isEmpty()) return;
  const std::vector<std::string> ids = Engine::load_profile(path_from_utf8(ss(path)));
  std::set<std::string> fitting;
  for (const Tweak* t : engine->tweaks) fitting.insert(t->id);
  std::set<std::string> known;
  std::set<std::string> fresh;
  for (const auto& id : ids) {
    if (!engine->by_id.count(id)) continue;
    known.insert(id);
    if (fitting.count(id)) fresh.insert(id);
  }
  checked = std::move(fresh);
  append_log(u"Loaded "_s + QString::number(checked.size()) + u" tweaks ("_s +
             QString::number(known.size() - checked.size()) +
             u" don't apply to this Windows version)."_s);
  fill_table();
}

}  // namespace vantrel
