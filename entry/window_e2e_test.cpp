// The whole window as the program opens it on the simulated PC (the full
// catalog, the seeded PC, the fixed chat answer), driven through one typical
// session with the keyboard, the mouse and the dialogs a user would see.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "advisor/server.h"
#include "catalog/catalog.h"
#include "entry/demo_seed.h"
#include "gui/advisor_dialog.h"
#include "gui/gui_test_support.h"
#include "gui/qt_text.h"
#include "gui/style.h"
#include "sysaccess/sim_backend.h"

namespace vantrel {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogScript;

// Clicks the box's button whose text is one of `texts`, the first found.
DialogScript::Step click_any(QStringList texts) {
  return [texts](QWidget* d) {
    for (const QString& t : texts) {
      for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
        if (b->text().remove(u'&') == t) {
          b->click();
          return;
        }
      }
    }
    static_cast<QDialog*>(d)->reject();
  };
}

TEST(WindowSession, StatusFilterTickPreviewApplyAdvisor) {
  test::TempDir tmp;
  qApp->setStyleSheet(qs(STYLE));
  auto sim = std::make_unique<SimBackend>(demo_seed());
  SimBackend* pc = sim.get();
  MainWindow w(std::make_unique<Engine>(TWEAKS(), std::move(sim)),
               std::make_shared<ChatClient>(DemoClient{}));
  w.show();
  auto log = [&] { return w.logbox->toPlainText().split(u'\n', Qt::SkipEmptyParts); };

  // Opens busy, then every fitting tweak has its status.
  EXPECT_TRUE(w.busy());
  ASSERT_TRUE(test::wait_idle(w));
  EXPECT_EQ(w.status.size(), w.engine->tweaks.size());
  EXPECT_TRUE(log().last().startsWith(u"Status checked: "_s)) << log().last().toStdString();

  // Narrow the list down by typing, and to what is not applied yet.
  QTest::keyClicks(w.search, u"telemetry"_s);
  w.stf->setCurrentIndex(w.stf->findText(u"Not applied"_s));
  ASSERT_GT(w.table->rowCount(), 1);
  for (int r = 0; r < w.table->rowCount(); ++r) {
    EXPECT_EQ(w.table->item(r, 3)->text(), "Not applied");
  }

  // Tick the first two safe rows by keyboard.
  std::set<std::string> ticked;
  for (int r = 0; r < w.table->rowCount() && ticked.size() < 2; ++r) {
    const std::string id = ss(w.table->item(r, 0)->data(Qt::UserRole).toString());
    const Tweak* t = w.engine->by_id.at(id);
    if (t->tier != "safe" || !t->reversible()) continue;
    w.table->setFocus();
    w.table->setCurrentCell(r, 0);
    QTest::keyClick(w.table, Qt::Key_Space);
    ticked.insert(id);
  }
  ASSERT_EQ(ticked.size(), 2u);
  EXPECT_EQ(w.checked, ticked);
  EXPECT_TRUE(w.sel_label->text().startsWith(u"2 selected"_s));

  // The dry run shows both and changes nothing.
  const auto before = pc->commands_copy();
  QString preview;
  {
    DialogScript script({[&](QWidget* d) {
      preview = d->findChild<QPlainTextEdit*>()->toPlainText();
      static_cast<QDialog*>(d)->reject();
    }});
    QTest::mouseClick(w.b_preview, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
  }
  EXPECT_EQ(preview.count(u"[WILL APPLY]"_s), 2) << preview.toStdString();
  EXPECT_EQ(pc->commands_copy(), before);

  // Apply: the question, the outcome, then the re-check shows them applied.
  {
    DialogScript script({DialogScript::click(u"Yes"_s), click_any({u"Later"_s, u"OK"_s})});
    QTest::mouseClick(w.b_apply, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 20000));
    ASSERT_TRUE(test::wait_idle(w, 20000));
    EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join(u"; "_s).toStdString();
    EXPECT_TRUE(script.seen.at(1).text.startsWith(u"2 applied, 0 were already set, 0 failed."_s))
        << script.seen.at(1).text.toStdString();
  }
  for (const auto& id : ticked) EXPECT_EQ(w.status.at(id), "Applied") << id;
  // The filter still holds: what was applied has left the list.
  for (int r = 0; r < w.table->rowCount(); ++r) {
    EXPECT_EQ(ticked.count(ss(w.table->item(r, 0)->data(Qt::UserRole).toString())), 0u);
  }

  // The advisor: scan, ask the fixed answer, hand the picks over.
  QString summary;
  int picks = 0;
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* d = qobject_cast<AdvisorDialog*>(QApplication::activeModalWidget());
    if (d == nullptr || w.busy()) return;
    if (!d->facts) {
      if (d->facts_box->toPlainText().isEmpty()) d->b_scan->click();
    } else if (!d->advice) {
      if (d->summary->text().isEmpty()) d->b_ai->click();
    } else {
      summary = d->summary->text();
      picks = d->table->rowCount();
      d->b_use->click();
    }
  });
  driver.start();
  const std::set<std::string> had = w.checked;
  QTest::mouseClick(w.b_ai, Qt::LeftButton);
  driver.stop();
  EXPECT_TRUE(summary.startsWith(u"<b>Zephyl Chat:</b> "_s)) << summary.toStdString();
  EXPECT_TRUE(summary.contains(u"made_up_tweak"_s));
  EXPECT_GT(picks, 0);
  EXPECT_EQ(w.stf->currentText(), "Selected");
  EXPECT_EQ(w.cats->currentRow(), 0);
  EXPECT_GT(w.checked.size(), had.size());
  EXPECT_TRUE(log().last().startsWith(u"AI Advisor: "_s)) << log().last().toStdString();
  ASSERT_GT(w.table->rowCount(), 0);
  for (int r = 0; r < w.table->rowCount(); ++r) {
    EXPECT_EQ(w.table->item(r, 0)->checkState(), Qt::Checked);
  }

  // The update check stays off on the simulated PC.
  QTest::mouseClick(w.b_upd, Qt::LeftButton);
  EXPECT_EQ(log().last(), "Simulation: update check skipped.");
  ASSERT_TRUE(test::wait_idle(w));
  qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace vantrel
