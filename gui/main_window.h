#pragma once
// The main window: categories, filters, the tweak table with its detail
// pane, the command buttons, the progress bar and the log pane, and the job
// runner that keeps every long operation off the window thread.
//
// Everything here runs on the window thread. Members are public because the
// window's dialogs reach its state and widgets by name.

#include <QMainWindow>
#include <QMargins>
#include <QProgressBar>
#include <QRect>
#include <QSize>
#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "gui/effects.h"
#include "gui/updater.h"
#include "gui/worker.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTextEdit;
class QThread;

namespace vantrel {

// The chat relay client that the advisor uses. The window only keeps it.
class ChatClient;

// A progress bar whose text is shown as given: no %p, %v or %m expansion.
class ProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  using QProgressBar::QProgressBar;
  void set_literal_text(const QString& t) {
    literal_ = t;
    update();
  }
  // Empty while the bar is a busy indicator (range 0..0).
  QString text() const override;

 private:
  QString literal_;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The tweak table's header texts, in column order.
  static const std::vector<std::string> COLS;

  // Builds the whole window and starts the first status check, so the window
  // opens busy. Takes ownership of `engine` (not null); `client` may be null.
  // Errors while building pass up.
  MainWindow(std::unique_ptr<Engine> engine, std::shared_ptr<ChatClient> client);
  // Waits for a running job to end before the engine goes, so a job is
  // never cut off half-way (an apply always finishes its undo record); only
  // its HTTPS requests are abandoned, so a network job ends within about a
  // second. Its result is dropped.
  ~MainWindow() override;

  // --- state ---
  std::unique_ptr<Engine> engine;
  std::shared_ptr<ChatClient> client;
  bool _first_status = true;
  // Tweak id -> status text of the last successful check; replaced whole.
  StatusMap status;
  std::set<std::string> checked;
  // The current or last job; null before the first job. Named so that it
  // does not hide QObject::thread().
  std::unique_ptr<QThread> job_thread;
  std::unique_ptr<Worker> worker;
  // Done callback of the running job; empty when no result is awaited.
  std::function<void(std::any)> _pending;
  // The PC restart, folder opening and file dialogs (on the simulated PC its
  // own, set by the constructor); tests replace them.
  WindowEffects effects = system_effects();
  // The feed check, download, installer start and quit; tests replace them.
  UpdateService updates = system_updates();

  // --- widgets (owned through Qt's parent chain) ---
  QListWidget* cats = nullptr;
  QLineEdit* search = nullptr;
  QComboBox* tier = nullptr;
  QComboBox* stf = nullptr;
  QComboBox* preset = nullptr;
  QPushButton* b_sel_preset = nullptr;
  QPushButton* b_sel_shown = nullptr;
  QPushButton* b_clear = nullptr;
  QTableWidget* table = nullptr;
  QTextEdit* detail = nullptr;
  QLabel* sel_label = nullptr;
  QLabel* sysl = nullptr;
  QLabel* logo = nullptr;
  QCheckBox* rp = nullptr;
  QPushButton* b_ai = nullptr;
  QPushButton* b_preview = nullptr;
  QPushButton* b_apply = nullptr;
  QPushButton* b_undo = nullptr;
  QPushButton* b_hist = nullptr;
  QPushButton* b_rp = nullptr;
  QPushButton* b_sp = nullptr;
  QPushButton* b_exp = nullptr;
  QPushButton* b_save = nullptr;
  QPushButton* b_load = nullptr;
  QPushButton* b_refresh = nullptr;
  QPushButton* b_folder = nullptr;
  QPushButton* b_upd = nullptr;
  ProgressBar* prog = nullptr;
  QPlainTextEdit* logbox = nullptr;

  // True from the start of a job until its result has been handed over.
  bool busy() const;

  // --- layout ---
  void _build();

  // --- categories, filters, selection ---
  void fill_cats();
  // The fitting tweaks that pass the category, level, search and status
  // filters, in catalog order.
  std::vector<const Tweak*> shown() const;
  void _item_changed(QTableWidgetItem* item);
  void _sel_label();
  void select_preset();
  void set_shown(bool on);
  void clear_sel();
  // The ticked tweaks that fit this PC, in catalog order.
  std::vector<const Tweak*> selected_tweaks() const;

  // --- table and detail pane ---
  void fill_table();
  void show_detail(int row);

  // --- job runner ---
  // Starts `fn(JobContext&)` on a fresh thread unless a job runs (then shows
  // "Still working on the last job." and drops it: `done` is never called).
  // `done` runs on the window thread after the busy state is cleared, with
  // std::optional<R> of the job's result R: nullopt when the job raised.
  // `sink` false hands the job an empty JobContext::sink.
  template <class F, class D>
  void run_bg(F fn, D done, bool sink = true);
  void run_bg_any(Worker::Fn fn, std::function<void(std::any)> done, bool sink);
  void _on_job_done();
  void set_busy(bool busy);
  void on_progress(int i, int n, const QString& name);
  void append_log(const QString& line);

  // --- status check ---
  void refresh_status();
  // `res`: tweak id -> status text, nullopt when the job raised.
  void _status_done(std::optional<StatusMap> res);

  // --- commands ---
  void open_advisor();
  // The dry run of the ticked tweaks, shown in a text dialog; changes
  // nothing.
  void preview();
  // The expert and one-way confirmations the selection needs, in that order;
  // false as soon as one is not accepted.
  bool _confirm(const std::vector<const Tweak*>& sel);
  // Refusals, confirmations and the question, then the apply job.
  void apply();
  // The apply job's end: `res` nullopt when the job raised, with `error` its
  // message. Tells the outcome, offers the restart the applied tweaks need
  // and re-checks every status, after a failed run as well.
  void _apply_done(std::optional<ApplyResult> res, const std::string& error = {});
  void undo_sel();
  void history();
  void make_rp();
  void sys_protect();
  void save_profile();
  void load_profile();
  void open_folder();
  // The feed check as a job (not on the simulated PC); `manual` shows the
  // outcomes other than a newer release in a box too.
  void check_updates(bool manual = false);
  // The check's end: a failure, up to date, or a release offered in a
  // question that starts the download job. nullopt counts as a failure.
  void _update_found(std::optional<UpdateCheck> res, bool manual);
  // The download's end: a failure is told in a box; a verified installer is
  // started and the application quits, unless the start fails.
  void _update_downloaded(std::optional<DownloadOutcome> res);
  // "Restart File Explorer": on the window thread, no question, no job.
  void restart_file_explorer();

  // Runs `f`; an error it raises ends it and becomes the log line
  // "ERROR: " + message, so no exception leaves a slot or a callback.
  void guarded(const std::function<void()>& f);

 signals:
  // The running job's result is ready inside `worker`.
  void job_done();
};

template <class F, class D>
void MainWindow::run_bg(F fn, D done, bool sink) {
  using R = std::invoke_result_t<F&, JobContext&>;
  run_bg_any(
      [fn = std::move(fn)](JobContext& ctx) mutable -> std::any { return std::any(fn(ctx)); },
      [done = std::move(done)](std::any res) mutable {
        if (res.has_value()) {
          done(std::optional<R>(std::in_place, std::any_cast<R>(std::move(res))));
        } else {
          done(std::optional<R>());
        }
      },
      sink);
}

// The header's rich-text line of machine facts: product, edition, version,
// build, whole GB of RAM, the administrator state and, on the simulated PC,
// "SIMULATION".
std::string system_line(const MachineFacts& info, bool sim);
// Shows the logo file at `path` in `logo`, scaled to fit 208 x 139 with its
// aspect kept; without a readable image, the two-line text in its place.
void show_logo(QLabel* logo, const std::optional<std::string>& path);

// The window's size where the screen's available area holds it.
inline constexpr QSize kOpeningSize{1400, 860};

// Where a window opens in a screen's available `area` when its frame adds
// `frame` around its client area: at `wanted` where that fits, otherwise at
// the largest size that does, never below `minimum`; its frame centred in
// the area, or at the area's top left corner where it is larger. The client
// area's rectangle.
QRect opening_geometry(QSize wanted, QSize minimum, const QRect& area, const QMargins& frame);
// Resizes and moves the top-level window `w` as opening_geometry says, with
// the window's own minimum size and the frame of its native window (none
// before that is made).
void open_within(QWidget& w, const QRect& area, QSize wanted = kOpeningSize);

// Keeps the tweak table's columns fitted to its width: the tick, level and
// status columns as wide as what they hold, the name as wide as its longest,
// the needs and category columns up to what they hold. Where the room is
// short the category column gives way first, then the needs column, each
// first down to its header text's width and then to the header's minimum
// section size, and only then the name; where there is room to spare the
// name takes it.
void keep_tweak_columns_fitted(QTableWidget* table);
// Fits them once, at the table's present width and contents.
void fit_tweak_columns(QTableWidget* table);

// Paints the category rows of `list`: a row too narrow for "name  (count)"
// shortens the name, never the count, and every row's text is drawn whole
// in the space it is fitted to, in the style sheet's row colours and with
// the selected row at weight 600; a row that carries a foreground colour
// shows it unless selected. The list owns the painter.
void use_category_rows(QListWidget* list);

// Keeps the newest line of `pane` in view as lines are added and as the pane
// changes height, until the user scrolls away from the end; scrolling back
// to the end follows again.
void follow_log_end(QPlainTextEdit* pane);

// Looks `name` (a relative path such as "assets/vantrelpc.ico") up beside the
// program: in the folder of the running executable (links resolved), then
// its parent. The first that exists, or nullopt (also when the system cannot
// name the executable). Never the current folder or a folder taken from the
// command line.
std::optional<std::string> resource(const std::string& name);
// The same over the given folders, in order.
std::optional<std::string> resource_in(const std::string& name,
                                       const std::vector<std::string>& folders);

// Whether a start names a display for Qt to open: a -platform argument in
// `argv`, or QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY not empty as `env`
// reads them (empty text: not set). What run_gui asks on Linux before it
// makes the application.
bool names_a_display(int argc, char** argv,
                     const std::function<std::string(const char* name)>& env);

// Applies STYLE to the application (made from `argc`/`argv`, the process's
// own, unless one exists; both must outlive the call), shows the window over
// `engine` (null: the whole catalog on the real backend) and `client` (may
// be null), and runs the event loop until it ends; returns its exit code.
// Errors while building pass up; on Linux, making the application with no
// display to open (neither DISPLAY, WAYLAND_DISPLAY nor QT_QPA_PLATFORM set,
// no -platform argument) throws std::runtime_error with a message ready to
// show; so does a window for which the system makes no native window.
int run_gui(std::unique_ptr<Engine> engine = nullptr, std::shared_ptr<ChatClient> client = nullptr,
            int argc = 0, char** argv = nullptr);

}  // namespace vantrel
