#include <algorithm>
#include <fmt/core.h>

#include "gui/main_window.h"
#include "gui/qt_text.h"

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

void MainWindow::refresh_status() {
  append_log(u"Checking the current state of every tweak…"_s);
  Engine* e = engine.get();
  run_bg(
      [e](JobContext&) {
        e->b->invalidate();
        StatusMap m;
        for (const Tweak* t : e->tweaks) m[t->id] = e->status(*t);
        return m;
      },
      [this](std::optional<StatusMap> res) { _status_done(std::move(res)); }, false);
}

void MainWindow::_status_done(std::optional<StatusMap> res) {
  if (res && !res->empty()) {
    status = std::move(*res);
    auto applied = std::count_if(status.begin(), status.end(),
                                 [](const auto& kv) { return kv.second == "Applied"; });
    append_log(qs(fmt::format("Status checked: {} of {} already applied.", applied,
                              status.size())));
  }
  // A table that cannot be drawn must not keep the first check from ending.
  guarded([this] { fill_table(); });
  if (_first_status) {
    _first_status = false;
    check_updates();
  }
}

}  // namespace vantrel
