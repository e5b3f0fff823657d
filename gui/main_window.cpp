#include "gui/main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/core.h>
#include <stdexcept>
#include <string_view>

#include "advisor/server.h"
#include "catalog/catalog.h"
#include "gui/qt_text.h"
#include "gui/style.h"
#include "sysaccess/self_path.h"
#include "sysaccess/text_util.h"
#include "sysaccess/version.h"
#include "tweakactions/jobs.h"

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

const std::vector<std::string> MainWindow::COLS = {"", "Tweak", "Level", "Status", "Needs",
                                                   "Category"};

QString ProgressBar::text() const {
  if (minimum() == 0 && maximum() == 0) return {};
  return literal_;
}

std::string system_line(const MachineFacts& info, bool sim) {
  std::string sys = fmt::format(
      "<span style='color:{}'>{} {} {} &nbsp;·&nbsp; build {}.{} &nbsp;·&nbsp; {} GB RAM</span> "
      "&nbsp;·&nbsp; ",
      MUTED, info.product, info.edition, info.display_version, info.build, info.ubr,
      info.ram_kb / 1048576);
  if (info.admin) {
    sys += fmt::format("<span style='color:{}'>Administrator</span>", OK);
  } else {
    sys += fmt::format("<span style='color:{}'>NOT administrator - changes will fail</span>", BAD);
  }
  if (sim) sys += fmt::format(" &nbsp;·&nbsp; <span style='color:{}'>SIMULATION</span>", WARN);
  return sys;
}

void show_logo(QLabel* logo, const std::optional<std::string>& path) {
  QPixmap pm;
  if (path) pm.load(qs(*path));
  if (pm.isNull()) {
    logo->setText(u"BRINDLECOR\nVantrel PC"_s);
    logo->setStyleSheet(qs(fmt::format("color: {}; font-weight: bold; font-size: 14pt;", ACCENT)));
    return;
  }
  // Scaled for the screen's pixel density, so the logo stays sharp on
  // high-density displays while filling the same 208 x 139 box.
  qreal dpr = logo->devicePixelRatioF();
  QPixmap fit = pm.scaled(QSize(208, 139) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  fit.setDevicePixelRatio(dpr);
  logo->setPixmap(fit);
}

namespace {

// The search field is never narrower than its placeholder: at the window's
// smallest width it still says what it is for.
class SearchField : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  QSize minimumSizeHint() const override {
    QSize s = QLineEdit::minimumSizeHint();
    ensurePolished();
    // What QLineEdit::sizeHint adds around its text: two pixels each side
    // for the cursor, the text margins, and the style's frame and padding.
    const QMargins tm = textMargins();
    const int text =
        static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(placeholderText())));
    QStyleOptionFrame o;
    initStyleOption(&o);
    const QSize need = style()->sizeFromContents(
        QStyle::CT_LineEdit, &o, QSize(text + 4 + tm.left() + tm.right() + 1, s.height()), this);
    s.setWidth(std::max(s.width(), need.width()));
    return s;
  }
};

// The command panel scrolls where the window is too low for it, so every
// button keeps its full height and the legend every line. It is never
// narrower than its widest content beside the scroll bar, so nothing in it
// is cut sideways either.
class CommandPanel : public QScrollArea {
 public:
  CommandPanel() {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  QSize minimumSizeHint() const override {
    QSize s = QScrollArea::minimumSizeHint();
    if (widget() != nullptr) {
      s.setWidth(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() +
                 2 * frameWidth());
    }
    return s;
  }
};

}  // namespace

MainWindow::MainWindow(std::unique_ptr<Engine> e, std::shared_ptr<ChatClient> c)
    : QMainWindow(nullptr), engine(std::move(e)), client(std::move(c)) {
  connect(this, &MainWindow::job_done, this, &MainWindow::_on_job_done);
  effects = system_effects(engine->b->sim());
  if (auto icon = resource("assets/vantrelpc.ico")) setWindowIcon(QIcon(qs(*icon)));
  setWindowTitle(qs(fmt::format("{} {}", APP_NAME, APP_VERSION)));
  resize(kOpeningSize);
  _build();
  refresh_status();
}

MainWindow::~MainWindow() {
  // The members go before the child widgets do: nothing a dying widget
  // signals may reach a handler any more.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
  if (job_thread && job_thread->isRunning()) {
    // The result has nowhere to go any more. A network request nobody can
    // see is given up at once; anything else (an apply or undo finishing its
    // record) runs to its end.
    if (worker) {
      QObject::disconnect(worker.get(), nullptr, this, nullptr);
      worker->abandon_network();
    }
    _pending = nullptr;
    job_thread->quit();
    job_thread->wait();
  }
}

bool MainWindow::busy() const { return job_thread && job_thread->isRunning(); }

void MainWindow::guarded(const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
    try {
      append_log(qs("ERROR: " + error_text(std::current_exception())));
    } catch (...) {
    }
  }
}

void MainWindow::_build() {
  auto* root = new QWidget;
  auto* outer = new QHBoxLayout(root);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Sidebar: logo, version, categories.
  auto* side = new QWidget;
  side->setObjectName("Sidebar");
  side->setFixedWidth(248);
  auto* sl = new QVBoxLayout(side);
  sl->setContentsMargins(12, 12, 12, 12);
  logo = new QLabel;
  logo->setAlignment(Qt::AlignCenter);
  logo->setFixedSize(208, 139);
  show_logo(logo, resource("assets/vantrelpc_logo.png"));
  sl->addWidget(logo, 0, Qt::AlignHCenter);
  auto* ver = new QLabel(qs(fmt::format("Version {}", APP_VERSION)));
  ver->setAlignment(Qt::AlignCenter);
  ver->setStyleSheet(qs(fmt::format("color: {}; font-size: 9pt;", DIM)));
  sl->addWidget(ver);
  cats = new QListWidget;
  cats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  use_category_rows(cats);
  connect(cats, &QListWidget::currentRowChanged, this, [this] { guarded([this] { fill_table(); }); });
  sl->addWidget(cats, 1);
  outer->addWidget(side, 0);

  // Main column.
  auto* main_col = new QWidget;
  auto* ml = new QVBoxLayout(main_col);
  ml->setContentsMargins(14, 12, 14, 10);
  outer->addWidget(main_col, 1);

  auto* head = new QHBoxLayout;
  auto* title = new QLabel(u"Tune & Tweak"_s);
  title->setStyleSheet(u"font-size: 18pt; font-weight: 600; color: #FFFFFF;"_s);
  head->addWidget(title);
  head->addStretch();
  sysl = new QLabel(qs(system_line(engine->info, engine->b->sim())));
  sysl->setTextFormat(Qt::RichText);
  head->addWidget(sysl);
  ml->addLayout(head);

  auto* bar = new QHBoxLayout;
  search = new SearchField;
  search->setPlaceholderText(u"Search tweaks…"_s);
  connect(search, &QLineEdit::textChanged, this, [this] { guarded([this] { fill_table(); }); });
  bar->addWidget(search, 3);
  tier = new QComboBox;
  tier->addItems({u"All levels"_s, u"Safe"_s, u"Moderate"_s, u"Expert"_s});
  connect(tier, &QComboBox::currentIndexChanged, this,
          [this] { guarded([this] { fill_table(); }); });
  bar->addWidget(tier);
  stf = new QComboBox;
  stf->addItems({u"Any status"_s, u"Not applied"_s, u"Applied"_s, u"Selected"_s});
  connect(stf, &QComboBox::currentIndexChanged, this,
          [this] { guarded([this] { fill_table(); }); });
  bar->addWidget(stf);
  preset = new QComboBox;
  for (const auto& [key, label] : PRESETS) preset->addItem(qs(label), qs(key));
  bar->addWidget(preset);
  b_sel_preset = new QPushButton(u"Select preset"_s);
  connect(b_sel_preset, &QPushButton::clicked, this,
          [this] { guarded([this] { select_preset(); }); });
  bar->addWidget(b_sel_preset);
  b_sel_shown = new QPushButton(u"Select shown"_s);
  connect(b_sel_shown, &QPushButton::clicked, this,
          [this] { guarded([this] { set_shown(true); }); });
  bar->addWidget(b_sel_shown);
  b_clear = new QPushButton(u"Clear selection"_s);
  connect(b_clear, &QPushButton::clicked, this, [this] { guarded([this] { clear_sel(); }); });
  bar->addWidget(b_clear);
  ml->addLayout(bar);

  // The command panel runs down to the window's bottom edge beside the log,
  // so at 1400 x 860 its buttons and the whole legend fit; the progress bar
  // and the log sit under the table, and the bar takes its height from the
  // table's side, never from the log.
  auto* split = new QSplitter(Qt::Horizontal);
  auto* left = new QWidget;
  auto* left_l = new QVBoxLayout(left);
  left_l->setContentsMargins(0, 0, 0, 0);
  auto* mid = new QSplitter(Qt::Vertical);
  table = new QTableWidget(0, static_cast<int>(COLS.size()));
  QStringList headers;
  for (const auto& c : COLS) headers << qs(c);
  table->setHorizontalHeaderLabels(headers);
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(false);
  // A column that gives way shortens its texts with "…"; a wrapped one
  // would be cut in a row too low for its second line.
  table->setWordWrap(false);
  // The name column stretches; the needs and category columns give way to
  // it where the table is narrow.
  keep_tweak_columns_fitted(table);
  connect(table, &QTableWidget::itemChanged, this,
          [this](QTableWidgetItem* item) { guarded([&] { _item_changed(item); }); });
  connect(table, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { guarded([&] { show_detail(row); }); });
  mid->addWidget(table);
  detail = new QTextEdit;
  detail->setReadOnly(true);
  mid->addWidget(detail);
  mid->setSizes({560, 200});
  left_l->addWidget(mid, 1);
  prog = new ProgressBar;
  prog->hide();
  left_l->addWidget(prog);
  logbox = new QPlainTextEdit;
  logbox->setObjectName("LogBox");
  logbox->setReadOnly(true);
  logbox->setFixedHeight(130);
  use_mono_font(logbox);
  follow_log_end(logbox);
  left_l->addWidget(logbox);
  split->addWidget(left);

  auto* right = new QWidget;
  right->setMaximumWidth(270);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  sel_label = new QLabel(u"0 selected"_s);
  sel_label->setStyleSheet(u"font-size:12pt;font-weight:600"_s);
  rl->addWidget(sel_label);
  rp = new QCheckBox(u"Create a restore point first"_s);
  rp->setChecked(true);
  rl->addWidget(rp);
  auto button = [&](const QString& text, std::function<void()> handler) {
    auto* b = new QPushButton(text);
    connect(b, &QPushButton::clicked, this,
            [this, handler = std::move(handler)] { guarded(handler); });
    rl->addWidget(b);
    return b;
  };
  b_ai = button(u"AI Advisor…"_s, [this] { open_advisor(); });
  b_preview = button(u"Preview changes (dry run)"_s, [this] { preview(); });
  b_apply = button(u"Apply selected"_s, [this] { apply(); });
  b_apply->setObjectName("primary");
  b_undo = button(u"Undo selected"_s, [this] { undo_sel(); });
  b_hist = button(u"Undo history…"_s, [this] { history(); });
  b_rp = button(u"Create restore point now"_s, [this] { make_rp(); });
  b_sp = button(u"Turn on System Protection (C:)"_s, [this] { sys_protect(); });
  b_exp = button(u"Restart File Explorer"_s, [this] { restart_file_explorer(); });
  b_save = button(u"Save selection as profile…"_s, [this] { save_profile(); });
  b_load = button(u"Load profile…"_s, [this] { load_profile(); });
  b_refresh = button(u"Re-check status"_s, [this] { refresh_status(); });
  b_folder = button(u"Open logs && backups folder"_s, [this] { open_folder(); });
  b_upd = button(u"Check for updates"_s, [this] { check_updates(true); });
  rl->addStretch();
  auto* legend = new QLabel(qs(fmt::format(
      "<b>Levels</b><br><span style='color:{}'>■ Safe</span> – no real downside<br>"
      "<span style='color:{}'>■ Moderate</span> – read the trade-off<br>"
      "<span style='color:{}'>■ Expert</span> – lowers security, confirm needed<br><br>"
      "Every change is backed up and can be undone, except app removal and one-time clean-up "
      "jobs.",
      TIER_COLOR.at("safe"), TIER_COLOR.at("moderate"), TIER_COLOR.at("expert"))));
  legend->setWordWrap(true);
  legend->setStyleSheet(u"color:#9AA0AB"_s);
  rl->addWidget(legend);
  auto* panel = new CommandPanel;
  panel->setMaximumWidth(270);
  panel->setWidget(right);
  split->addWidget(panel);
  split->setSizes({950, 260});
  ml->addWidget(split, 1);

  setCentralWidget(root);
  fill_cats();
}

QRect opening_geometry(QSize wanted, QSize minimum, const QRect& area, const QMargins& frame) {
  const QSize size = wanted.boundedTo(area.size().shrunkBy(frame)).expandedTo(minimum);
  const QSize outer = size.grownBy(frame);
  const QPoint corner(area.x() + std::max(0, (area.width() - outer.width()) / 2),
                      area.y() + std::max(0, (area.height() - outer.height()) / 2));
  return {corner + QPoint(frame.left(), frame.top()), size};
}

void open_within(QWidget& w, const QRect& area, QSize wanted) {
  const QMargins frame =
      w.windowHandle() != nullptr ? w.windowHandle()->frameMargins() : QMargins();
  // Measured with the style sheet's sizes, as the window is shown.
  w.ensurePolished();
  const QSize minimum = w.minimumSizeHint().expandedTo(w.minimumSize());
  const QRect at = opening_geometry(wanted, minimum, area, frame);
  w.resize(at.size());
  // A window's position is that of its frame.
  w.move(at.topLeft() - QPoint(frame.left(), frame.top()));
}

void follow_log_end(QPlainTextEdit* pane) {
  QScrollBar* bar = pane->verticalScrollBar();
  // Only the user's own scrolling triggers an action; a pane that shrinks or
  // grows, or text that is added, only changes the range.
  auto follow = std::make_shared<bool>(true);
  QObject::connect(bar, &QAbstractSlider::actionTriggered, bar,
                   [bar, follow](int) { *follow = bar->sliderPosition() >= bar->maximum(); });
  QObject::connect(bar, &QAbstractSlider::rangeChanged, bar, [bar, follow](int, int max) {
    if (*follow) bar->setValue(max);
  });
}

void MainWindow::restart_file_explorer() {
  vantrel::restart_explorer(*engine->b);
  append_log(u"Explorer restarted"_s);
}

std::optional<std::string> resource_in(const std::string& name,
                                       const std::vector<std::string>& folders) {
  for (const auto& f : folders) {
    std::error_code ec;
    // Qt names folders with "/", names use "/" too: one form of the path.
    std::filesystem::path p = (path_from_utf8(f) / path_from_utf8(name)).lexically_normal();
    if (std::filesystem::exists(p, ec)) return path_to_utf8(p);
  }
  return std::nullopt;
}

std::optional<std::string> resource(const std::string& name) {
  // Only the program's own folders, as the system names them. The program
  // name on the command line is never a base: a bare name (a PATH search), a
  // relative one or whatever a launcher put there points into a folder that
  // whoever starts the elevated program chose, such as the current one.
  std::filesystem::path base;
  try {
    base = executable_path().parent_path();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return resource_in(name, {path_to_utf8(base), path_to_utf8(base.parent_path())});
}

bool names_a_display(int argc, char** argv,
                     const std::function<std::string(const char* name)>& env) {
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    const std::string_view a = argv[i] != nullptr ? argv[i] : "";
    if (a == "-platform" || a == "--platform") return true;
  }
  for (const char* named : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!env(named).empty()) return true;
  }
  return false;
}

namespace {

#ifdef __linux__
// Qt ends the process (abort, no crash record) when it finds no display;
// this tells the usual case first, as an error the caller reports.
void need_a_display(int argc, char** argv) {
  const auto env = [](const char* name) { return qEnvironmentVariable(name).toStdString(); };
  if (names_a_display(argc, argv, env)) return;
  throw std::runtime_error(
      "The window can't open: there is no display (DISPLAY and WAYLAND_DISPLAY are not set). "
      "Start Vantrel PC on a desktop, or use its command line (VantrelPC --help).");
}
#else
void need_a_display(int, char**) {}
#endif

}  // namespace

int run_gui(std::unique_ptr<Engine> engine, std::shared_ptr<ChatClient> client, int argc,
            char** argv) {
  // QApplication keeps references to both for its whole life.
  static int app_argc = 1;
  static char app_name[] = "VantrelPC";
  static char* fallback_argv[] = {app_name, nullptr};
  std::unique_ptr<QApplication> own_app;
  if (QCoreApplication::instance() == nullptr) {
    bool given = argc > 0 && argv != nullptr;
    need_a_display(argc, argv);
    app_argc = given ? argc : 1;
    own_app = std::make_unique<QApplication>(app_argc, given ? argv : fallback_argv);
  }
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) throw std::runtime_error("The window needs a QApplication.");
  app->setStyleSheet(qs(STYLE));
  if (!engine) engine = std::make_unique<Engine>(TWEAKS());
  if (!client) client = std::make_shared<ChatClient>(ServerClient());
  int rc = 0;
  {
    MainWindow w(std::move(engine), std::move(client));
    // Made before it is shown, the native window tells the frame the system
    // puts around it (where the system knows it that early), so the whole
    // window opens inside the screen's work area.
    w.winId();
    if (const QScreen* screen = w.screen()) open_within(w, screen->availableGeometry());
    w.show();
    // When the system refuses the native window, Qt only warns, and the
    // event loop would wait for a window that never comes.
    const QWindow* native = w.windowHandle();
    if (native == nullptr || native->handle() == nullptr) {
      throw std::runtime_error(
          "The window can't open: the system did not create it (no desktop to show it on). "
          "Start Vantrel PC on a desktop, or use its command line (VantrelPC --help).");
    }
    rc = app->exec();
  }
  return rc;
}

}  // namespace vantrel
