#include "gui/sessions_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "sysaccess/text_util.h"
#include "sysaccess/version.h"

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

SessionsDialog::SessionsDialog(MainWindow* parent, Engine& e)
    : QDialog(parent), engine(e), window_(parent) {
  setWindowTitle(u"Undo history"_s);
  resize(760, 520);
  auto* lay = new QVBoxLayout(this);

  // Wrapped, so the sentence follows the dialog's width instead of widening it.
  auto* intro = new QLabel(
      u"Every time you click Apply, Vantrel PC saves what each setting was before. Pick a session "
      "(or single tweaks inside it) to put them back."_s);
  intro->setWordWrap(true);
  lay->addWidget(intro);

  tree = new QTreeWidget;
  tree->setHeaderLabels({u"Session / tweak"_s, u"State"_s});
  // The state is a word or two: its column is as wide as what it holds and
  // the names get the rest, so they are cut only when the dialog is narrower
  // than they are.
  QHeaderView* head = tree->header();
  head->setStretchLastSection(false);
  head->setSectionResizeMode(0, QHeaderView::Stretch);
  head->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  lay->addWidget(tree);

  auto* row = new QHBoxLayout;
  row->addStretch();
  btn = new QPushButton(u"Undo selected"_s);
  btn->setObjectName("primary");
  connect(btn, &QPushButton::clicked, this, [this] { do_undo(); });
  row->addWidget(btn);
  auto* close = new QPushButton(u"Close"_s);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  row->addWidget(close);
  lay->addLayout(row);

  result_count = 0;
  fill();
}

void SessionsDialog::fill() {
  tree->clear();
  // A record that is odd (hand-edited, or of another version) still shows,
  // with what it has.
  for (const SessionFile& s : engine.read_sessions()) {
    const std::string file = path_to_utf8(s.file());
    const std::vector<SessionItem>& items = s.items();
    const std::size_t active = s.active_count();

    auto* top = new QTreeWidgetItem;
    // Ids and names come from the file: each shows as one clean line, while
    // the item data keeps them as written for the undo.
    top->setText(0, qs(printable(s.id().value_or("?")) + "   (" + std::to_string(items.size()) +
                       " tweaks)"));
    top->setText(1, active == 0 ? u"all undone"_s : QString::number(active) + u" active"_s);
    top->setData(0, Qt::UserRole, QStringList{u"session"_s, qs(file)});
    for (const SessionItem& it : items) {
      const std::string id = it.id.value_or("");
      auto* child = new QTreeWidgetItem;
      child->setText(0, qs(printable(it.name.value_or(id))));
      child->setText(1, it.reverted ? u"undone"_s : u"active"_s);
      child->setData(0, Qt::UserRole, QStringList{u"item"_s, qs(file), qs(id)});
      top->addChild(child);
    }
    tree->addTopLevelItem(top);
  }
}

void SessionsDialog::do_undo() {
  const auto sel = tree->selectedItems();
  if (sel.isEmpty()) return;
  const QStringList data = sel.front()->data(0, Qt::UserRole).toStringList();
  if (data.size() < 2) return;
  MainWindow* w = window_;
  Sink sink = [w](const std::string& line) { w->append_log(qs(line)); };
  const std::filesystem::path file = path_from_utf8(ss(data[1]));
  try {
    std::vector<std::string> ids;
    if (data[0] != u"session"_s && data.size() >= 3) ids.push_back(ss(data[2]));
    result_count += engine.undo_session(file, ids, sink);
  } catch (...) {
    const std::string msg = error_text(std::current_exception());
    undo_failed = true;
    w->append_log(qs("ERROR: " + msg));
    QMessageBox::warning(this, qs(APP_NAME), qs(msg));
    return;
  }
  fill();
}

}  // namespace vantrel
