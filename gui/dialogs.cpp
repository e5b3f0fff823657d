/*
 * Each constructor stacks its widgets from top to bottom and ties the buttons to accept() and
 * reject() of QDialog, so no further method is needed to run a dialog or to end it.
 */
#include "gui/dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "gui/style.h"

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

ConfirmDialog::ConfirmDialog(QWidget* parent, const QString& title, const QString& intro,
                             const std::vector<Item>& items, const QString& need_tick)
    : QDialog(parent) {
  setWindowTitle(title);
  resize(640, 460);
  auto* lay = new QVBoxLayout(this);

  // Made without a parent; the layout hands it to the dialog, which then deletes it.
  auto* head = new QLabel(intro);
  head->setWordWrap(true);
  lay->addWidget(head);

  auto* list = new QTextEdit;
  list->setReadOnly(true);
  QString html;
  for (const auto& [name, why] : items) {
    html += u"<p><b>"_s + name + u"</b><br><span style='color:#F0883E'>"_s + why + u"</span></p>"_s;
  }
  list->setHtml(html);
  lay->addWidget(list);

  tick = new QCheckBox(need_tick);
  lay->addWidget(tick);

  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  ok = bb->button(QDialogButtonBox::Ok);
  ok->setText(u"Continue"_s);
  // The box starts unticked and toggled is sent only on a change, so the connection below would
  // not set this first state.
  ok->setEnabled(false);
  lay->addWidget(bb);

  connect(tick, &QCheckBox::toggled, ok, &QPushButton::setEnabled);
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TextDialog::TextDialog(QWidget* parent, const QString& title, const QStringList& lines)
    : QDialog(parent) {
  setWindowTitle(title);
  resize(900, 560);
  auto* lay = new QVBoxLayout(this);

  auto* pane = new QPlainTextEdit;
  pane->setPlainText(lines.join(u'\n'));
  pane->setReadOnly(true);
  use_mono_font(pane);
  lay->addWidget(pane);

  auto* bb = new QDialogButtonBox(QDialogButtonBox::Close);
  // Close has the reject role in a button box, so its click arrives as rejected and there is no
  // accepted signal to connect.
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  lay->addWidget(bb);
}

}  // namespace vantrel
