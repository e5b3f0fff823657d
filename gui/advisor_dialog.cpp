/*
 * Leads the user through a chain of steps: a scan fills facts, facts unlock the AI request and the
 * view of what is sent, the answer fills advice and the table, and the ticked rows join the main
 * window's selection. The two slow steps run as jobs of the main window and come back through
 * _scanned and _advised, unless the dialog has gone by then. When the chat fails, the built-in
 * rules supply the advice, which is shown in the same way. No tweak is applied here.
 */
#include "gui/advisor_dialog.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <any>
#include <memory>
#include <string>
#include <utility>

#include "advisor/scan.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "gui/style.h"

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns "expert" into "Expert". An empty tier stays empty, since t[0] would then be out of range.
QString level_text(const std::string& tier) {
  QString t = qs(tier).toLower();
  if (!t.isEmpty()) t[0] = t[0].toUpper();
  return t;
}

// Notes, summaries and rejected ids go into rich text, where an unescaped "<" would be read as
// markup.
QString esc(const std::string& s) { return qs(s).toHtmlEscaped(); }

}  // namespace

QString advice_html(const Advice& a) {
  QString head = a.source == "ai" ? u"<b>Zephyl Chat:</b> "_s : u"<b>Built-in rules:</b> "_s;
  QString remarks;
  if (!a.note.empty()) {
    remarks += u"<br><span style='color:"_s + qs(WARN) + u"'>"_s + esc(a.note) + u"</span>"_s;
  }
  if (!a.rejected.empty()) {
    QStringList named;
    // Names at most eight ids, while the number shown counts them all: with 12 rejected, the text
    // says 12 and lists eight.
    for (std::size_t i = 0; i < a.rejected.size() && i < 8; ++i) named << esc(a.rejected[i]);
    remarks += u"<br><span style='color:"_s + qs(MUTED) + u"'>"_s +
               QString::number(a.rejected.size()) +
               u" suggestion(s) were ignored because they aren't real Vantrel tweaks or are "
               u"already applied: "_s +
               named.join(u", "_s) + u"</span>"_s;
  }
  // The summary may come in several lines; rich text would join them.
  return head + esc(a.summary).replace(u'\n', u"<br>"_s) + remarks;
}

// The window must not be null, as its members are read at once. The engine is only borrowed from
// it. The client may be null; do_ai then falls back to the built-in rules.
AdvisorDialog::AdvisorDialog(MainWindow* w)
    : QDialog(w), win(w), engine(w->engine.get()), client(w->client) {
  setWindowTitle(u"AI Advisor – Vantrel PC"_s);
  resize(1000, 720);
  auto* lay = new QVBoxLayout(this);

  auto* intro = new QLabel(
      u"The AI Advisor scans this PC (hardware, Windows settings and the <i>kinds</i> of software "
      u"installed) and asks Zephyl Chat which tweaks fit it best. It only <b>suggests</b>: nothing "
      u"changes until you select the picks and click Apply in the main window. Your files, user "
      u"name and the full program list are never sent."_s);
  intro->setWordWrap(true);
  intro->setTextFormat(Qt::RichText);
  lay->addWidget(intro);

  auto* row = new QHBoxLayout;
  b_scan = new QPushButton(u"1. Scan this PC"_s);
  b_ai = new QPushButton(u"2. Get AI suggestions"_s);
  b_ai->setObjectName(u"primary"_s);
  // Stays off until _scanned has stored facts, because the request is built from them.
  b_ai->setEnabled(false);
  b_sent = new QPushButton(u"Show what is sent"_s);
  b_sent->setEnabled(false);
  row->addWidget(b_scan);
  row->addWidget(b_ai);
  row->addWidget(b_sent);
  row->addStretch();
  lay->addLayout(row);

  facts_box = new QPlainTextEdit;
  facts_box->setReadOnly(true);
  facts_box->setMaximumHeight(170);
  facts_box->setPlaceholderText(u"Scan results show here."_s);
  lay->addWidget(facts_box);

  summary = new QLabel;
  summary->setWordWrap(true);
  summary->setTextFormat(Qt::RichText);
  lay->addWidget(summary);

  table = new QTableWidget(0, 4);
  table->setHorizontalHeaderLabels({u""_s, u"Tweak"_s, u"Level"_s, u"Why for this PC"_s});
  table->verticalHeader()->setVisible(false);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* hh = table->horizontalHeader();
  for (int c : {0, 1, 2}) hh->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  hh->setSectionResizeMode(3, QHeaderView::Stretch);
  lay->addWidget(table, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  b_use = new QPushButton(u"Select ticked picks in the main list"_s);
  b_use->setObjectName(u"primary"_s);
  b_use->setEnabled(false);
  auto* close = new QPushButton(u"Close"_s);
  bottom->addWidget(b_use);
  bottom->addWidget(close);
  lay->addLayout(bottom);

  // Handlers run behind the window's guard: no error leaves a slot.
  auto guard = [this](void (AdvisorDialog::*m)()) {
    // Captures by value: the slot runs long after the constructor's locals, guard included, are
    // gone.
    return [this, m] { win->guarded([this, m] { (this->*m)(); }); };
  };
  connect(b_scan, &QPushButton::clicked, this, guard(&AdvisorDialog::do_scan));
  connect(b_ai, &QPushButton::clicked, this, guard(&AdvisorDialog::do_ai));
  connect(b_sent, &QPushButton::clicked, this, guard(&AdvisorDialog::show_sent));
  connect(b_use, &QPushButton::clicked, this, guard(&AdvisorDialog::use_picks));
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
}

void AdvisorDialog::do_scan() {
  facts_box->setPlainText(u"Scanning… (10-30 seconds)"_s);
  // The job gets the engine pointer rather than this, so it touches nothing of a dialog that may
  // be closed during the scan.
  Engine* e = engine;
  QPointer<AdvisorDialog> self(this);
  // Straight through the untyped runner: an optional of a JSON value trips a
  // false "may be used uninitialized" in GCC 12.
  win->run_bg_any([e](JobContext&) { return std::any(scan_pc(*e)); },
                  [self](std::any res) {
                    // The pointer form of any_cast gives null for an empty or differently typed
                    // result instead of throwing, and _scanned treats null as a failed scan.
                    if (self) self->_scanned(std::any_cast<Json>(&res));
                  },
                  false);
}

// A failed scan returns before facts or the buttons change, so after an earlier good scan the AI
// request still works, with the older facts.
void AdvisorDialog::_scanned(const Json* res) {
  if (res == nullptr || res->empty()) {
    facts_box->setPlainText(u"Scan failed - see the log in the main window."_s);
    return;
  }
  facts = *res;
  QStringList lines;
  for (const std::string& l : describe_facts(*facts)) lines << qs(l);
  facts_box->setPlainText(lines.join(u'\n'));
  b_ai->setEnabled(true);
  b_sent->setEnabled(true);
}

void AdvisorDialog::show_sent() {
  if (!facts) return;
  // Uses the window's status as it is at this click; do_ai takes its own copy when it is clicked.
  const Json msgs = build_messages(*facts, *engine, win->status);
  QStringList texts;
  for (const auto& m : msgs) {
    texts << qs(m.at("role").get<std::string>()).toUpper() + u":\n"_s +
                 qs(m.at("content").get<std::string>()) + u"\n"_s;
  }
  TextDialog(this, u"Exactly what is sent to Zephyl Chat"_s, texts).exec();
}

void AdvisorDialog::do_ai() {
  if (!facts) return;
  summary->setText(u"Asking Zephyl Chat… (can take up to a couple of minutes)"_s);
  // The job owns its inputs: the window's map is replaced by every status
  // check, and the dialog may be gone before the answer comes.
  std::shared_ptr<ChatClient> chat = client;
  Json f = *facts;
  StatusMap st = win->status;
  // Unlike the other inputs this one is not owned by the job, so the engine must outlive it.
  const Engine* e = engine;
  QPointer<AdvisorDialog> self(this);
  win->run_bg(
      [chat, f = std::move(f), st = std::move(st), e](JobContext&) {
        try {
          // Thrown inside the try on purpose: a missing client takes the same way out as a failed
          // request, and its text ends up in the note.
          if (!chat) throw ServerError("no chat client in this window");
          return ask_ai(*chat, f, *e, st);
        } catch (const std::exception& err) {
          // Runs on the same copies of facts and status as the request did. An error thrown here
          // is no longer caught in the job.
          Advice a = rules_advice(f, *e, st);
          a.note = std::string("Zephyl Chat couldn't be reached (") + err.what() +
                   "). Showing built-in rules instead.";
          return a;
        }
      },
      [self](const std::optional<Advice>& res) {
        if (self) self->_advised(res);
      },
      false);
}

// An empty result changes only the summary line; advice and the rows of an earlier answer stay,
// and can still be used.
void AdvisorDialog::_advised(const std::optional<Advice>& res) {
  if (!res) {
    // The runner has logged the error; "Asking…" would wait for ever.
    summary->setText(u"The request failed - see the log in the main window."_s);
    return;
  }
  advice = *res;
  summary->setText(advice_html(*advice));
  // Refers to the stored advice, not to res, so a later answer replaces what this names.
  const auto& picks = advice->picks;
  table->setRowCount(static_cast<int>(picks.size()));
  for (int r = 0; r < static_cast<int>(picks.size()); ++r) {
    const Pick& p = picks[static_cast<std::size_t>(r)];
    auto* tick = new QTableWidgetItem;
    // The check box works although the table has no edit triggers, because ticking depends on
    // these flags and not on an editor.
    tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // Expert picks start unticked, so each one has to be chosen by hand.
    tick->setCheckState(p.tier == "expert" ? Qt::Unchecked : Qt::Checked);
    // The id travels hidden in the tick cell, since the row shows only the name. use_picks reads
    // it back from column 0 under the same role.
    tick->setData(Qt::UserRole, qs(p.id));
    table->setItem(r, 0, tick);
    table->setItem(r, 1, new QTableWidgetItem(qs(p.name)));
    auto* level = new QTableWidgetItem(level_text(p.tier));
    auto colour = TIER_COLOR.find(p.tier);
    // A tier without an entry in TIER_COLOR gets the normal text colour.
    level->setForeground(QBrush(QColor(qs(colour != TIER_COLOR.end() ? colour->second : TEXT))));
    table->setItem(r, 2, level);
    auto* why = new QTableWidgetItem(qs(p.why));
    why->setToolTip(qs(p.why));
    table->setItem(r, 3, why);
  }
  // Also switches the button off again when a new answer brings no picks.
  b_use->setEnabled(!picks.empty());
}

// Adds to the window's selection and removes nothing: tweaks selected earlier stay, and so does a
// pick that is unticked here but was already selected.
void AdvisorDialog::use_picks() {
  int n = 0;
  for (int r = 0; r < table->rowCount(); ++r) {
    const QTableWidgetItem* it = table->item(r, 0);
    if (it == nullptr || it->checkState() != Qt::Checked) continue;
    win->checked.insert(ss(it->data(Qt::UserRole).toString()));
    // Counts ticked rows, not new entries: three ticks log 3 even if one of them was selected
    // before.
    ++n;
  }
  // The label must match the filter's entry; findText gives -1 for an unknown one, which would
  // leave the box with no choice.
  win->stf->setCurrentIndex(win->stf->findText(u"Selected"_s));
  win->cats->setCurrentRow(0);
  // Comes after the selection and both filters are set, so the refill sees all three.
  win->fill_table();
  win->append_log(u"AI Advisor: "_s + QString::number(n) +
                  u" picks selected. Review them, then Preview / Apply."_s);
  accept();
}

}  // namespace vantrel
