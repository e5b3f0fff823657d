/*
 * Builds the fixed tweak list and the simulated backend under a test's window, and answers the
 * modal dialogs the window opens. WindowFixture::make() hands the backend to the engine and the
 * engine to the window, so the raw `sim` pointer holds only as long as that window. DialogScript
 * depends on its timer firing inside the nested event loop of a modal dialog, so it must be
 * constructed before the call that opens one. Each tick gives a newly seen dialog to the next
 * step, and that dialog's Hide event readies the script for another.
 */
#include "gui/gui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include "tweakactions/command_actions.h"
#include "tweakactions/jobs.h"
#include "tweakactions/registry_actions.h"
#include "tweakactions/service_actions.h"

namespace vantrel::test {

namespace {
// Shared by t_priv, t_10 and the value seeded in sample_backend(); t_priv counts as applied only
// while its path, name and value match that seed.
const char* kPol = R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\DataCollection)";
}

std::vector<Tweak> sample_tweaks() {
  auto reg = [](std::string path, std::string name, RegInput v, std::string type = "DWORD") {
    return std::make_shared<Reg>(std::move(path), std::move(name), std::move(v), std::move(type));
  };
  std::vector<Tweak> t;
  t.push_back({.id = "t_priv", .cat = "privacy", .name = "Turn off telemetry",
               .desc = "Stops sending diagnostic data.",
               .actions = {reg(kPol, "AllowTelemetry", 0)}, .rec = true});
  t.push_back({.id = "t_mod", .cat = "perf", .name = "Open menus at once",
               .desc = "Menus of {product} open without delay.",
               .actions = {reg(R"(HKCU\Control Panel\Desktop)", "MenuShowDelay", "0", "SZ")},
               .tier = "moderate", .reboot = "explorer"});
  t.push_back({.id = "t_exp", .cat = "expert", .name = "Lower the UAC prompt",
               .desc = "No dimmed desktop.",
               .actions = {reg(R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System)",
                               "PromptOnSecureDesktop", 0)},
               .tier = "expert", .warn = "Lowers security."});
  t.push_back({.id = "t_cmd", .cat = "network", .name = "Reset the network stack",
               .desc = "Starts from clean settings.",
               .actions = {std::make_shared<Cmd>("netsh int ip reset < nul")},
               .reboot = "reboot"});
  t.push_back({.id = "t_job", .cat = "maint", .name = "Empty temp folders",
               .desc = "Deletes temporary files.",
               .actions = {std::make_shared<Py>("clear_temp", "Empty temp folders")},
               .oneshot = true});
  t.push_back({.id = "t_ph", .cat = "ai", .name = "Stay on {display_version} {nokey}",
               .desc = "",
               .actions = {reg(R"(HKLM\SOFTWARE\Policies\Microsoft\Windows\X)", "Ram", "{ram_kb}")},
               .note = "Checked at every start."});
  t.push_back({.id = "t_na", .cat = "services", .name = "Stop the fax service",
               .desc = "Fax is not used.", .actions = {std::make_shared<Service>("NoFaxHere", 4)}});
  t.push_back({.id = "t_10", .cat = "privacy", .name = "Windows 10 only", .desc = "Old.",
               .actions = {reg(kPol, "Ten", 1)}, .os = "10"});
  return t;
}

std::unique_ptr<SimBackend> sample_backend() {
  auto b = std::make_unique<SimBackend>();
  b->reg_set(kPol, "AllowTelemetry", std::uint64_t{0}, REG_DWORD_T);
  return b;
}

WindowFixture::WindowFixture() = default;

WindowFixture::~WindowFixture() {
  // A job may still be running when a test ends, so its result is let in while the window is
  // whole. `w` is null if make() never ran or the test destroyed the window itself.
  if (w) wait_idle(*w);
  w.reset();
}

void WindowFixture::make(bool wait) {
  auto b = sample_backend();
  // Taken before the move below, which leaves `b` empty.
  sim = b.get();
  w = std::make_unique<MainWindow>(std::make_unique<Engine>(sample_tweaks(), std::move(b)),
                                   nullptr);
  if (wait) wait_idle(*w);
}

// Blank lines are dropped and an empty pane gives an empty list, so a caller of last() needs at
// least one line logged.
QStringList WindowFixture::log() const {
  return w->logbox->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

std::vector<std::string> WindowFixture::rows() const {
  std::vector<std::string> out;
  for (int r = 0; r < w->table->rowCount(); ++r) {
    out.push_back(w->table->item(r, 0)->data(Qt::UserRole).toString().toStdString());
  }
  return out;
}

int WindowFixture::row_of(const std::string& id) const {
  auto r = rows();
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] == id) return static_cast<int>(i);
  }
  return -1;
}

bool wait_idle(MainWindow& w, int ms) {
  return QTest::qWaitFor([&] { return !w.busy(); }, ms);
}

DialogScript::DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  timer_.start(20);
}

DialogScript::~DialogScript() { timer_.stop(); }

void DialogScript::tick() {
  QWidget* m = QApplication::activeModalWidget();
  // The same dialog stays active over many ticks but is answered once: open for 100 ms, it meets
  // about five ticks and only the first gets past here.
  if (m == nullptr || m == last_.data()) return;
  // A dialog opened on top of another takes over the watch. When the inner one hides, `last_`
  // becomes null, so the outer one, active again, counts as new and uses up another step.
  if (last_) last_->removeEventFilter(this);
  last_ = m;
  // A dialog that is shown again (one kept for the process) is a new one.
  m->installEventFilter(this);
  DialogSeen s;
  s.cls = QString::fromUtf8(m->metaObject()->className());
  s.title = m->windowTitle();
  if (auto* box = qobject_cast<QMessageBox*>(m)) {
    s.text = box->text();
    for (QAbstractButton* b : box->buttons()) s.buttons << b->text().remove(u'&');
  } else {
    for (QAbstractButton* b : m->findChildren<QAbstractButton*>()) {
      s.buttons << b->text().remove(u'&');
    }
  }
  seen.push_back(s);
  if (next_ >= steps_.size()) {
    unexpected << s.cls + QStringLiteral(": ") + s.text;
    if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
    return;
  }
  // The index moves on before the step runs, so done() is already true during the last step.
  steps_[next_++](m);
}

bool DialogScript::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Hide && watched == last_.data()) {
    last_->removeEventFilter(this);
    last_ = nullptr;
  }
  return false;
}

DialogScript::Step DialogScript::click(const QString& text) {
  // The text is captured by value because the step runs long after click() has returned. The
  // button must be enabled, since clicking a disabled one does nothing and leaves the dialog open;
  // with no such button the dialog is rejected.
  return [text](QWidget* d) {
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
      if (b->text().remove(u'&') == text) {
        b->click();
        return;
      }
    }
    if (auto* dlg = qobject_cast<QDialog*>(d)) dlg->reject();
  };
}

DialogScript::Step DialogScript::reject() {
  return [](QWidget* d) {
    if (auto* dlg = qobject_cast<QDialog*>(d)) dlg->reject();
  };
}

}  // namespace vantrel::test
