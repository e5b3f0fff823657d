// Categories, filters, ticking, presets, the table's cells and the detail
// pane, driven through the widgets as a user would.
#include <QApplication>
#include <QBrush>
#include <QImage>
#include <cstdlib>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/gui_test_support.h"
#include "gui/style.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class GuiTable : public ::testing::Test {
 protected:
  void SetUp() override { f.make(); }
  MainWindow& w() { return *f.w; }
  void tick(const std::string& id) {
    int r = f.row_of(id);
    ASSERT_GE(r, 0) << id;
    w().table->setCurrentCell(r, 0);
    QTest::keyClick(w().table, Qt::Key_Space);
  }
  void pick_cat(const QString& starts) {
    for (int r = 0; r < w().cats->count(); ++r) {
      if (w().cats->item(r)->text().startsWith(starts)) {
        w().cats->setCurrentRow(r);
        return;
      }
    }
    FAIL() << starts.toStdString();
  }
  std::vector<std::string> ids(const std::vector<const Tweak*>& ts) {
    std::vector<std::string> out;
    for (auto* t : ts) out.push_back(t->id);
    return out;
  }
  QString pane() { return w().detail->toPlainText(); }
  test::WindowFixture f;
};

TEST_F(GuiTable, CategoriesCountOnlyFittingTweaksInDisplayOrder) {
  QStringList rows;
  for (int r = 0; r < w().cats->count(); ++r) rows << w().cats->item(r)->text();
  EXPECT_EQ(rows, QStringList({"All tweaks  (7)", "Privacy & Telemetry  (1)",
                               "Copilot, Recall & Search  (1)", "Performance & Memory  (1)",
                               "Network  (1)", "Expert: Lower Security  (1)", "Services  (1)",
                               "Clean-up & Repair (one-time)  (1)"}));
  EXPECT_FALSE(w().cats->item(0)->data(Qt::UserRole).isValid());
  EXPECT_EQ(w().cats->item(5)->data(Qt::UserRole).toString(), "expert");
  EXPECT_EQ(w().cats->item(5)->foreground().color(), QColor(BAD));
  EXPECT_EQ(w().cats->item(1)->foreground().style(), Qt::NoBrush);
  EXPECT_EQ(w().cats->currentRow(), 0);
}

TEST_F(GuiTable, FiltersSearchAndCategoryDecideTheRows) {
  struct Case {
    const char* cat;  // start of the category row's text
    int tier;
    const char* status;
    const char* search;
    std::vector<std::string> want;
  } cases[] = {
      {"All", 0, "Any status", "", {"t_priv", "t_mod", "t_exp", "t_cmd", "t_job", "t_ph", "t_na"}},
      {"All", 0, "Any status", "   ", {"t_priv", "t_mod", "t_exp", "t_cmd", "t_job", "t_ph", "t_na"}},
      {"All", 0, "Not applied", "", {"t_mod", "t_exp", "t_cmd", "t_job", "t_ph"}},
      {"All", 0, "Applied", "", {"t_priv"}},
      {"All", 0, "Selected", "", {}},
      {"All", 2, "Any status", "", {"t_mod"}},
      {"All", 3, "Any status", "", {"t_exp"}},
      {"Network", 0, "Any status", "", {"t_cmd"}},
      {"Network", 2, "Any status", "", {}},
      {"All", 0, "Any status", "TELEMETRY", {"t_priv"}},
      {"All", 0, "Any status", "  T_NA ", {"t_na"}},
      {"All", 0, "Any status", "telemetry stops", {"t_priv"}},
      {"All", 0, "Any status", "{product}", {"t_mod"}},
      {"All", 0, "Any status", "windows 11", {}},
  };
  for (const auto& c : cases) {
    pick_cat(c.cat);
    w().tier->setCurrentIndex(c.tier);
    w().stf->setCurrentText(c.status);
    w().search->clear();
    QTest::keyClicks(w().search, c.search);
    EXPECT_EQ(f.rows(), c.want) << c.cat << " " << c.tier << " " << c.status << " '" << c.search
                                << "'";
  }
}

TEST_F(GuiTable, BeforeTheFirstCheckEveryStatusReadsDots) {
  test::WindowFixture early;
  early.make(false);
  early.w->fill_table();
  ASSERT_EQ(early.w->table->rowCount(), 7);
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(early.w->table->item(r, 3)->text(), "...");
    EXPECT_EQ(early.w->table->item(r, 3)->foreground().color(), QColor(MUTED));
  }
  EXPECT_THAT(early.w->detail->toPlainText().toStdString(), HasSubstr("status: ..."));
  early.w->stf->setCurrentText("Not applied");
  EXPECT_EQ(early.w->table->rowCount(), 0);
  early.w->checked.insert("t_exp");
  early.w->stf->setCurrentText("Selected");
  EXPECT_THAT(early.rows(), ElementsAre("t_exp"));
}

TEST_F(GuiTable, CellsShowFilledNamesLevelsStatusesAndNeeds) {
  auto cell = [&](const std::string& id, int col) { return w().table->item(f.row_of(id), col); };
  EXPECT_EQ(cell("t_ph", 1)->text(), "Stay on 24H2 {nokey}");
  EXPECT_EQ(cell("t_ph", 1)->toolTip(), "");
  EXPECT_EQ(cell("t_mod", 1)->toolTip(), "Menus of Windows 11 open without delay.");
  EXPECT_EQ(cell("t_mod", 2)->text(), "Moderate");
  EXPECT_EQ(cell("t_mod", 2)->foreground().color(), QColor(WARN));
  EXPECT_EQ(cell("t_priv", 3)->text(), "Applied");
  EXPECT_EQ(cell("t_priv", 3)->foreground().color(), QColor(OK));
  EXPECT_EQ(cell("t_job", 3)->foreground().color(), QColor(ACCENT2));
  EXPECT_EQ(cell("t_na", 3)->foreground().color(), QColor(DIM));
  EXPECT_EQ(cell("t_mod", 4)->text(), "Explorer restart");
  EXPECT_EQ(cell("t_cmd", 4)->text(), QString::fromUtf8("Restart · one-way"));
  EXPECT_EQ(cell("t_job", 4)->text(), "one-way");
  EXPECT_EQ(cell("t_priv", 4)->text(), "");
  EXPECT_EQ(cell("t_cmd", 5)->text(), "Network");
  QTableWidgetItem* tick = cell("t_priv", 0);
  EXPECT_EQ(tick->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  EXPECT_EQ(tick->checkState(), Qt::Unchecked);
  // A status the colour map lacks is drawn in the fallback colour.
  w().status["t_priv"] = "Odd";
  w().fill_table();
  EXPECT_EQ(cell("t_priv", 3)->foreground().color(), QColor("#C9D1D9"));
}

TEST_F(GuiTable, TickingKeepsTheSelectionAcrossCategoriesAndCountsExperts) {
  tick("t_exp");
  tick("t_cmd");
  EXPECT_THAT(w().checked, ElementsAre("t_cmd", "t_exp"));
  EXPECT_EQ(w().sel_label->text(), "2 selected  (1 expert)");
  pick_cat("Network");
  EXPECT_EQ(w().sel_label->text(), "2 selected  (1 expert)");
  pick_cat("All");
  EXPECT_EQ(w().table->item(f.row_of("t_exp"), 0)->checkState(), Qt::Checked);
  tick("t_exp");
  EXPECT_THAT(w().checked, ElementsAre("t_cmd"));
  EXPECT_EQ(w().sel_label->text(), "1 selected");
  // No other cell can be edited.
  w().table->setCurrentCell(f.row_of("t_cmd"), 1);
  QTest::keyClick(w().table, Qt::Key_F2);
  QTest::keyClicks(w().table, "x");
  EXPECT_EQ(w().table->item(f.row_of("t_cmd"), 1)->text(), "Reset the network stack");
}

TEST_F(GuiTable, SelectedTweaksComeInCatalogOrder) {
  EXPECT_TRUE(w().selected_tweaks().empty());
  EXPECT_EQ(w().sel_label->text(), "0 selected");
  tick("t_job");
  tick("t_priv");
  tick("t_exp");
  w().checked.insert("t_10");  // ticked through a profile, not on this PC
  EXPECT_THAT(ids(w().selected_tweaks()), ElementsAre("t_priv", "t_exp", "t_job"));
}

TEST_F(GuiTable, SelectShownTicksOnlyWhatTheFiltersShowAndClearEmpties) {
  QTest::keyClicks(w().search, "stop");  // "Stops sending ...", "Stop the fax service"
  QTest::mouseClick(w().b_sel_shown, Qt::LeftButton);
  EXPECT_THAT(w().checked, ElementsAre("t_na", "t_priv"));
  w().search->clear();
  w().stf->setCurrentText("Selected");
  QTest::mouseClick(w().b_sel_shown, Qt::LeftButton);
  EXPECT_THAT(w().checked, ElementsAre("t_na", "t_priv"));
  EXPECT_THAT(f.rows(), ElementsAre("t_priv", "t_na"));
  QTest::mouseClick(w().b_clear, Qt::LeftButton);
  EXPECT_TRUE(w().checked.empty());
  EXPECT_EQ(w().table->rowCount(), 0);
  EXPECT_EQ(w().sel_label->text(), "0 selected");
}

TEST_F(GuiTable, APresetTicksItsTweaksAndLogsTheSameCountTwice) {
  tick("t_exp");
  w().preset->setCurrentIndex(0);
  EXPECT_THAT(w().checked, ElementsAre("t_exp"));  // choosing alone changes nothing
  QTest::mouseClick(w().b_sel_preset, Qt::LeftButton);
  EXPECT_THAT(w().checked, ElementsAre("t_exp", "t_priv"));
  QString line = "Preset 'Recommended (safe)' selected 1 tweaks (already-applied ones are "
                 "skipped when you apply).";
  EXPECT_EQ(f.log().last(), line);
  QTest::mouseClick(w().b_sel_preset, Qt::LeftButton);
  EXPECT_THAT(w().checked, ElementsAre("t_exp", "t_priv"));
  EXPECT_EQ(f.log().last(), line);
  EXPECT_EQ(w().table->item(f.row_of("t_priv"), 0)->checkState(), Qt::Checked);
}

TEST_F(GuiTable, TheDetailPaneExplainsTheCurrentTweak) {
  w().table->setCurrentCell(f.row_of("t_mod"), 2);
  EXPECT_EQ(pane().toStdString(),
            "Open menus at once\n"
            "Moderate · Performance & Memory · Windows 10 & 11 · status: Not applied\n"
            "What this does: Menus of Windows 11 open without delay.\n"
            "Exact changes:\n" +
                f.w->engine->by_id.at("t_mod")->actions[0]->describe());
  EXPECT_THAT(w().detail->toHtml().toStdString(), HasSubstr("#f5a524"));

  w().table->setCurrentCell(f.row_of("t_exp"), 1);
  EXPECT_THAT(pane().toStdString(), HasSubstr("Warning: Lowers security."));

  w().table->setCurrentCell(f.row_of("t_job"), 0);
  EXPECT_THAT(pane().toStdString(), HasSubstr("One-way: Vantrel PC can't undo this."));

  w().table->setCurrentCell(f.row_of("t_cmd"), 0);
  EXPECT_THAT(pane().toStdString(), HasSubstr("netsh int ip reset < nul"));

  w().table->setCurrentCell(f.row_of("t_ph"), 0);
  std::string ph = pane().toStdString();
  EXPECT_THAT(ph, HasSubstr("What this does: Stay on 24H2 {nokey}"));
  EXPECT_THAT(ph, HasSubstr("Note: Checked at every start."));
  EXPECT_THAT(ph, HasSubstr("{ram_kb}"));
  EXPECT_THAT(ph, Not(HasSubstr("One-way")));

  // No rows: the pane keeps what it showed; a later refill shows the
  // current row.
  w().search->setText("no such tweak");
  EXPECT_EQ(w().table->rowCount(), 0);
  EXPECT_THAT(pane().toStdString(), HasSubstr("Stay on 24H2"));
  w().search->clear();
  EXPECT_THAT(pane().toStdString(), HasSubstr("Turn off telemetry"));

  w().show_detail(-1);
  EXPECT_EQ(pane(), "");
  w().show_detail(0);
  w().show_detail(99);
  EXPECT_EQ(pane(), "");
}

TEST_F(GuiTable, WindowsTenOnlyTweaksShowTheirVersion) {
  // A table row is needed for the pane; on this PC the tweak does not fit,
  // so its row is made by hand the way the table makes rows.
  w().table->setRowCount(1);
  auto* item = new QTableWidgetItem;
  item->setData(Qt::UserRole, QString("t_10"));
  w().table->setItem(0, 0, item);
  w().show_detail(0);
  EXPECT_THAT(pane().toStdString(), HasSubstr(" · Windows 10 · status: ..."));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(GuiTableSpeed, RefillingACatalogSizedTableStaysQuick) {
  // Every keystroke in the search field refills the whole table; with the
  // catalog's size that must stay well under a second.
  test::TempDir tmp;
  std::vector<Tweak> many;
  auto base = test::sample_tweaks();
  for (int i = 0; i < 463; ++i) {
    Tweak t = base[i % 7];
    t.id += "_" + std::to_string(i);
    many.push_back(t);
  }
  MainWindow w(std::make_unique<Engine>(many, test::sample_backend()), nullptr);
  ASSERT_TRUE(test::wait_idle(w));
  QCoreApplication::processEvents();
  w.show();
  ASSERT_EQ(w.table->rowCount(), 463);
  QElapsedTimer clock;
  clock.start();
  for (int k = 0; k < 5; ++k) {
    w.fill_table();
    w.grab();
  }
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_GT(w.table->columnWidth(5), w.table->columnWidth(0));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Whether some pixel of `rect` in `img` is close to `want`.
bool holds_colour(const QImage& img, const QRect& rect, const QColor& want) {
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      QColor c = img.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
              std::abs(c.blue() - want.blue()) < 40) {
        return true;
      }
    }
  }
  return false;
}

TEST(GuiTableLook, TheExpertCategoryShowsItsColourThroughTheStyleSheet) {
  QString before = qApp->styleSheet();
  qApp->setStyleSheet(QString::fromStdString(STYLE));
  {
    test::WindowFixture f;
    f.make();
    f.w->show();
    QTest::qWait(20);
    QListWidget* cats = f.w->cats;
    QImage img = cats->viewport()->grab().toImage();
    auto row_rect = [&](const QString& starts) {
      for (int r = 0; r < cats->count(); ++r) {
        if (cats->item(r)->text().startsWith(starts)) {
          QRect rect = cats->visualItemRect(cats->item(r));
          qreal dpr = img.devicePixelRatio();
          return QRect(rect.topLeft() * dpr, rect.size() * dpr);
        }
      }
      return QRect();
    };
    EXPECT_TRUE(holds_colour(img, row_rect("Expert"), QColor(BAD)));
    EXPECT_FALSE(holds_colour(img, row_rect("Network"), QColor(BAD)));
    EXPECT_TRUE(holds_colour(img, row_rect("Network"), QColor(MUTED)));
  }
  qApp->setStyleSheet(before);
}

}  // namespace
}  // namespace vantrel
