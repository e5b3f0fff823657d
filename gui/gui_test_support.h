#pragma once
// Helpers of the window tests: a small tweak list on a simulated PC, a
// window over it, waiting for idle, and a script that answers modal dialogs.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "gui/main_window.h"
#include "sysaccess/sim_backend.h"
#include "testing/temp_dir.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vantrel::test {

// Seven tweaks that fit the simulated PC and one that does not (os "10"):
//   t_priv   privacy  safe, recommended   Applied (seeded)
//   t_mod    perf     moderate, explorer  Not applied; "{product}" in desc
//   t_exp    expert   expert, warning     Not applied
//   t_cmd    network  safe, reboot        Unknown; one-way command with "<"
//   t_job    maint    safe, one-time      Action
//   t_ph     ai       safe, note          Not applied; "{display_version}" in
//                                         name, empty desc, "{ram_kb}" value
//   t_na     services safe                N/A (no such service)
//   t_10     privacy  os "10"             not on this PC
std::vector<Tweak> sample_tweaks();
// A simulated PC where t_priv is applied.
std::unique_ptr<SimBackend> sample_backend();

// The data folder base lives as long as the fixture; the window is made
// over the sample tweaks and waited for until its first status check ends.
class WindowFixture {
 public:
  WindowFixture();
  ~WindowFixture();
  TempDir tmp;
  SimBackend* sim = nullptr;  // owned by the window's engine
  std::unique_ptr<MainWindow> w;

  // Makes the window; `wait` waits for the first status check.
  void make(bool wait = true);
  // The log pane's lines.
  QStringList log() const;
  // The table's ids (column 0 UserRole) in row order.
  std::vector<std::string> rows() const;
  // The row of `id`, -1 when it is not shown.
  int row_of(const std::string& id) const;
};

// Waits (processing events) until the window has no job; false on time-out.
bool wait_idle(MainWindow& w, int ms = 10000);

// What one modal dialog showed.
struct DialogSeen {
  QString cls, title, text;
  QStringList buttons;
};

// Answers modal dialogs as a user would: every short tick it looks at the
// active modal widget and hands it to the next step, which records nothing
// itself and answers (clicks a button, ticks a box, rejects). A dialog
// beyond the steps is recorded in `unexpected` and rejected, so nothing
// hangs. A dialog shown again after it was hidden counts as a new one.
class DialogScript : public QObject {
 public:
  using Step = std::function<void(QWidget* dialog)>;
  explicit DialogScript(std::vector<Step> steps);
  ~DialogScript() override;

  std::vector<DialogSeen> seen;
  QStringList unexpected;
  bool done() const { return next_ >= steps_.size(); }

  // A step that clicks the button with that text (without '&').
  static Step click(const QString& text);
  static Step reject();

 private:
  void tick();
  bool eventFilter(QObject* watched, QEvent* e) override;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  QPointer<QWidget> last_;
  QTimer timer_;
};

}  // namespace vantrel::test
