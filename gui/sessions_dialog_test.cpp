// The undo history: sessions newest first with their tweaks' states, undo of
// one tweak or of a whole session, and session files that are odd or gone.
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/gui_test_support.h"
#include "gui/qt_text.h"
#include "gui/sessions_dialog.h"

namespace vantrel {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogScript;

class GuiSessions : public ::testing::Test {
 protected:
  void SetUp() override { f.make(); }
  Engine& e() { return *f.w->engine; }
  const Tweak* t(const std::string& id) { return e().by_id.at(id); }
  // The tree as lines: "text0 | text1", children indented by two blanks.
  static QStringList tree_text(QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      auto* top = tree->topLevelItem(i);
      out << top->text(0) + u" | "_s + top->text(1);
      for (int c = 0; c < top->childCount(); ++c) {
        out << u"  "_s + top->child(c)->text(0) + u" | "_s + top->child(c)->text(1);
      }
    }
    return out;
  }
  static bool collapsed_unselected(QTreeWidget* tree) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      if (tree->topLevelItem(i)->isExpanded()) return false;
    }
    return tree->selectedItems().isEmpty();
  }
  void write_session(const std::string& name, const std::string& text) {
    std::ofstream(f.tmp.data() / "undo" / name) << text;
  }
  test::WindowFixture f;
};

TEST_F(GuiSessions, NoSessionsGiveAnEmptyTreeAndUndoDoesNothing) {
  SessionsDialog d(f.w.get(), e());
  EXPECT_EQ(d.windowTitle(), "Undo history");
  EXPECT_EQ(d.size(), QSize(760, 520));
  EXPECT_EQ(d.tree->headerItem()->text(0), "Session / tweak");
  EXPECT_EQ(d.tree->headerItem()->text(1), "State");
  EXPECT_EQ(d.btn->text(), "Undo selected");
  EXPECT_EQ(d.btn->objectName(), "primary");
  EXPECT_EQ(d.tree->topLevelItemCount(), 0);
  const int lines = f.log().size();
  d.btn->click();
  EXPECT_EQ(d.result_count, 0);
  EXPECT_EQ(f.log().size(), lines);
}

TEST_F(GuiSessions, OneTweakThenTheRestOfItsSessionNewestFirst) {
  e().apply({t("t_priv"), t("t_mod")}, {}, false);  // t_priv is applied already
  e().apply({t("t_exp"), t("t_ph")}, {}, false);
  SessionsDialog d(f.w.get(), e());
  const auto files = e().sessions();
  ASSERT_EQ(files.size(), 2u);
  const QString newer = qs(files[0]["session"].get<std::string>());
  const QString older = qs(files[1]["session"].get<std::string>());
  EXPECT_EQ(
      tree_text(d.tree),
      (QStringList{newer + u"   (2 tweaks) | 2 active"_s, u"  Lower the UAC prompt | active"_s,
                   u"  Stay on {display_version} {nokey} | active"_s,
                   older + u"   (1 tweaks) | 1 active"_s, u"  Open menus at once | active"_s}));
  EXPECT_TRUE(collapsed_unselected(d.tree));
  EXPECT_EQ(d.tree->topLevelItem(0)->data(0, Qt::UserRole).toStringList(),
            (QStringList{u"session"_s, qs(files[0]["_file"].get<std::string>())}));
  EXPECT_EQ(d.tree->topLevelItem(0)->child(0)->data(0, Qt::UserRole).toStringList(),
            (QStringList{u"item"_s, qs(files[0]["_file"].get<std::string>()), u"t_exp"_s}));

  // One tweak row: only that tweak comes back.
  d.tree->setCurrentItem(d.tree->topLevelItem(0)->child(0));
  d.btn->click();
  EXPECT_EQ(d.result_count, 1);
  EXPECT_TRUE(f.log().last().endsWith(u"UNDO  Lower the UAC prompt"_s))
      << f.log().last().toStdString();
  EXPECT_EQ(e().status(*t("t_exp")), "Not applied");
  EXPECT_EQ(e().status(*t("t_ph")), "Applied");
  EXPECT_TRUE(collapsed_unselected(d.tree));
  EXPECT_EQ(
      tree_text(d.tree).mid(0, 3),
      (QStringList{newer + u"   (2 tweaks) | 1 active"_s, u"  Lower the UAC prompt | undone"_s,
                   u"  Stay on {display_version} {nokey} | active"_s}));

  // The session row: what is still active of it.
  d.tree->setCurrentItem(d.tree->topLevelItem(0));
  d.btn->click();
  EXPECT_EQ(d.result_count, 2);
  EXPECT_EQ(e().status(*t("t_ph")), "Not applied");
  EXPECT_EQ(tree_text(d.tree)[0], newer + u"   (2 tweaks) | all undone"_s);

  // Again: nothing is active any more, so nothing is counted.
  d.tree->setCurrentItem(d.tree->topLevelItem(0));
  d.btn->click();
  EXPECT_EQ(d.result_count, 2);
  EXPECT_EQ(e().status(*t("t_mod")), "Applied");
}

TEST_F(GuiSessions, OddRecordsStillShowAndAFailedUndoIsToldAndCountsNothing) {
  write_session("session_20260101_000000.json",
                R"({"session": "20260101_000000", "items": [{"id": "t_mod", "reverted": true},
                    {"id": "gone_tweak", "name": "Old name"}]})");
  write_session("session_20260101_000001.json", R"({"items": "not a list"})");
  write_session("session_20260101_000002.json", R"({"session": "20260101_000002"})");
  SessionsDialog d(f.w.get(), e());
  EXPECT_EQ(tree_text(d.tree), (QStringList{u"20260101_000002   (0 tweaks) | all undone"_s,
                                            u"?   (0 tweaks) | all undone"_s,
                                            u"20260101_000000   (2 tweaks) | 1 active"_s,
                                            u"  t_mod | undone"_s, u"  Old name | active"_s}));

  // A tweak the catalog no longer has stays active and is not counted.
  d.tree->setCurrentItem(d.tree->topLevelItem(2)->child(1));
  d.btn->click();
  EXPECT_EQ(d.result_count, 0);
  EXPECT_TRUE(f.log().last().endsWith(u"skip  unknown tweak gone_tweak"_s))
      << f.log().last().toStdString();
  EXPECT_EQ(d.tree->topLevelItem(2)->child(1)->text(1), "active");

  // A session without "items" cannot be undone: the error is told, nothing
  // counted, the tree kept as it was.
  DialogScript script({[](QWidget* box) { static_cast<QMessageBox*>(box)->accept(); }});
  d.tree->setCurrentItem(d.tree->topLevelItem(0));
  EXPECT_FALSE(d.undo_failed);
  d.btn->click();
  EXPECT_EQ(d.result_count, 0);
  EXPECT_TRUE(d.undo_failed);  // the window re-checks after a failed undo
  ASSERT_EQ(script.seen.size(), 1u);
  EXPECT_EQ(script.seen[0].cls, "QMessageBox");
  EXPECT_EQ(script.seen[0].title, "Brindlecor Vantrel PC");
  EXPECT_FALSE(script.seen[0].text.isEmpty());
  EXPECT_TRUE(script.unexpected.isEmpty());
  EXPECT_TRUE(f.log().last().startsWith(u"ERROR: "_s));
  EXPECT_EQ(d.tree->currentItem(), d.tree->topLevelItem(0));
}

// Ids in a session file are outside text: undone from the history, each
// still makes one log line, in the pane and in the log file alike.
TEST_F(GuiSessions, IdsFromTheFileStayOneLineEachInTheTreeAndTheLog) {
  struct Case {
    std::string id_json, shown;
  } cases[] = {
      {R"(gone\r\n00:00:00  UNDO  Forged)", "gone  00:00:00  UNDO  Forged"},
      {R"(esc\u001b[2J\u001b[H)", "esc [2J [H"},
      {R"(a\u2028b\u2029c\u0085d)", "a b c d"},
      {R"(\u202etxt.exe)", " txt.exe"},
  };
  std::string items;
  for (const auto& c : cases) {
    items +=
        std::string(items.empty() ? "" : ",") + R"({"id": ")" + c.id_json + R"(", "backups": []})";
  }
  write_session("session_20260101_000000.json",
                R"({"session": "20260101_000000", "items": [)" + items + "]}");
  SessionsDialog d(f.w.get(), e());
  // The tree shows each id as one clean line too; undo still gets it as written.
  ASSERT_EQ(d.tree->topLevelItem(0)->childCount(), static_cast<int>(std::size(cases)));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(d.tree->topLevelItem(0)->child(static_cast<int>(k))->text(0), qs(cases[k].shown));
  }
  d.tree->setCurrentItem(d.tree->topLevelItem(0));
  const int before = f.log().size();
  d.btn->click();
  const QStringList log = f.log().mid(before);
  ASSERT_EQ(log.size(), static_cast<qsizetype>(std::size(cases))) << log.join(u"|"_s).toStdString();
  std::ifstream in(e().log_file);
  std::vector<std::string> file;
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    file.push_back(line);
  }
  ASSERT_GE(file.size(), std::size(cases));
  // Newest first: the walk goes from the last item to the first.
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const std::string want = "skip  unknown tweak " + cases[std::size(cases) - 1 - k].shown;
    EXPECT_TRUE(log[static_cast<qsizetype>(k)].endsWith(qs(want))) << log[k].toStdString();
    EXPECT_TRUE(file[file.size() - std::size(cases) + k].ends_with(want))
        << file[file.size() - std::size(cases) + k];
  }
}

}  // namespace
}  // namespace vantrel
