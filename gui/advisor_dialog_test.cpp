// The advisor dialog over a window on the simulated PC with a scripted chat
// service: scan, request, the picks table, the fallback to the built-in
// rules, escaping of what the service sends, and results that come late.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/advisor_dialog.h"
#include "gui/gui_test_support.h"
#include "gui/qt_text.h"
#include "gui/style.h"

namespace vantrel {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogScript;

// A chat service that answers from a script, one reply per call; an empty
// reply in the script raises ServerError with `error`. With `hold` set it
// waits for the test to release it before answering.
struct ScriptedChat {
  // All of this sits behind a shared pointer: copies of ScriptedChat then share one script,
  // ai_chat can stay const while it counts, and the semaphores, which cannot be copied, need not
  // be.
  struct State {
    std::vector<std::string> replies;
    std::string error = "down";
    bool hold = false;
    // A handshake with the job: ai_chat releases entered once a call has begun, then waits on
    // release. A test acquires entered to know the request is running, changes what it wants, and
    // must then release, or the window stays busy.
    QSemaphore entered, release;
    // Index of the next reply. It runs on for the whole test, also when replies is replaced half
    // way.
    int calls = 0;
  };
  std::shared_ptr<State> s = std::make_shared<State>();

  std::string ai_chat(const Json&, double) const {
    const int i = s->calls++;
    if (s->hold) {
      s->entered.release();
      s->release.acquire();
    }
    // A call past the end of the script counts as an empty reply, so a test that sets no replies
    // gets the error on each call.
    const std::string r = i < static_cast<int>(s->replies.size()) ? s->replies[i] : "";
    if (r.empty()) throw ServerError(s->error);
    return r;
  }
};

class GuiAdvisor : public ::testing::Test {
 protected:
  // The client has to be in place before a dialog is built, because the dialog takes it from the
  // window in its constructor.
  void SetUp() override {
    f.make();
    f.w->client = std::make_shared<ChatClient>(chat);
  }
  // Runs while chat and f still exist, so a request released at the very end of a test finishes
  // before the window is destroyed.
  void TearDown() override { ASSERT_TRUE(test::wait_idle(*f.w)); }

  // A dialog that has scanned the simulated PC.
  std::unique_ptr<AdvisorDialog> scanned() {
    auto d = std::make_unique<AdvisorDialog>(f.w.get());
    d->b_scan->click();
    // EXPECT, not ASSERT: an ASSERT returns without a value, which a function returning a pointer
    // cannot do.
    EXPECT_TRUE(test::wait_idle(*f.w));
    EXPECT_TRUE(d->facts.has_value());
    return d;
  }
  void ask(AdvisorDialog& d) {
    d.b_ai->click();
    ASSERT_TRUE(test::wait_idle(*f.w));
  }
  static QStringList column(QTableWidget* t, int c) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, c)->text();
    return out;
  }

  ScriptedChat chat;
  test::WindowFixture f;
};

TEST_F(GuiAdvisor, ANewDialogOffersOnlyTheScan) {
  AdvisorDialog d(f.w.get());
  EXPECT_EQ(d.windowTitle(), u"AI Advisor \u2013 Vantrel PC"_s);
  EXPECT_EQ(d.size(), QSize(1000, 720));
  EXPECT_EQ(d.facts_box->placeholderText(), "Scan results show here.");
  EXPECT_TRUE(d.facts_box->toPlainText().isEmpty());
  EXPECT_TRUE(d.summary->text().isEmpty());
  EXPECT_EQ(d.table->rowCount(), 0);
  EXPECT_EQ(d.table->columnCount(), 4);
  EXPECT_TRUE(d.b_scan->isEnabled());
  EXPECT_FALSE(d.b_ai->isEnabled());
  EXPECT_FALSE(d.b_sent->isEnabled());
  EXPECT_FALSE(d.b_use->isEnabled());
  EXPECT_EQ(d.b_ai->objectName(), "primary");
  EXPECT_EQ(d.b_use->objectName(), "primary");
}

TEST_F(GuiAdvisor, AScanShowsTheFactsAndAFailedOneKeepsThem) {
  auto d = scanned();
  const QStringList lines = d->facts_box->toPlainText().split(u'\n');
  EXPECT_GE(lines.size(), 8);
  EXPECT_TRUE(d->b_ai->isEnabled());
  EXPECT_TRUE(d->b_sent->isEnabled());
  const Json before = *d->facts;

  // Null stands for a scan that raised. The text box is overwritten with the message, but the
  // earlier facts stay, so asking remains possible.
  d->_scanned(nullptr);
  EXPECT_EQ(d->facts_box->toPlainText(), "Scan failed - see the log in the main window.");
  EXPECT_EQ(*d->facts, before);
  EXPECT_TRUE(d->b_ai->isEnabled());
  const Json empty = Json::object();
  d->_scanned(&empty);
  EXPECT_EQ(d->facts_box->toPlainText(), "Scan failed - see the log in the main window.");
}

TEST_F(GuiAdvisor, TheAnswerFillsThePicksTableAndItsTextStaysText) {
  // Of the first reply's five picks three become rows, in the reply's order; t_priv and the id
  // that names no tweak go to the rejected ones. The second and third replies shrink the table to
  // one row and to none.
  chat.s->replies = {
      R"({"summary": "<b>Fast</b> & <a href='x'>tidy</a>", "picks": [
           {"id": "t_mod", "why": "Menus <i>lag</i>."},
           {"id": "t_exp", "why": "Expert."},
           {"id": "t_priv", "why": "already applied"},
           {"id": "<img src=x>", "why": "not real"},
           {"id": "t_cmd", "why": "Unknown state."}]})",
      R"({"summary": "Second.", "picks": [{"id": "t_ph", "why": "Only this."}]})",
      R"({"summary": "Nothing fits.", "picks": []})"};
  auto d = scanned();
  ask(*d);
  EXPECT_TRUE(d->advice.has_value());
  EXPECT_EQ(column(d->table, 1),
            (QStringList{u"Open menus at once"_s, u"Lower the UAC prompt"_s,
                         u"Reset the network stack"_s}));
  EXPECT_EQ(column(d->table, 2), (QStringList{u"Moderate"_s, u"Expert"_s, u"Safe"_s}));
  EXPECT_EQ(d->table->item(1, 2)->foreground().color(), QColor(qs(TIER_COLOR.at("expert"))));
  EXPECT_EQ(d->table->item(0, 3)->text(), "Menus <i>lag</i>.");
  EXPECT_EQ(d->table->item(0, 3)->toolTip(), "Menus <i>lag</i>.");
  // Expert picks start unticked; the id rides on the tick box.
  QTableWidgetItem* tick = d->table->item(1, 0);
  EXPECT_EQ(tick->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  EXPECT_EQ(tick->checkState(), Qt::Unchecked);
  EXPECT_EQ(d->table->item(0, 0)->checkState(), Qt::Checked);
  EXPECT_EQ(tick->data(Qt::UserRole).toString(), "t_exp");
  EXPECT_TRUE(d->b_use->isEnabled());

  // The service's markup is shown as text, the dialog's own is markup.
  const QString html = d->summary->text();
  EXPECT_TRUE(html.startsWith(u"<b>Zephyl Chat:</b> &lt;b&gt;Fast&lt;/b&gt; &amp; &lt;a "_s))
      << html.toStdString();
  EXPECT_TRUE(html.contains(u"2 suggestion(s) were ignored"_s));
  EXPECT_TRUE(html.contains(u"already applied: t_priv, &lt;img src=x&gt;</span>"_s));
  EXPECT_FALSE(html.contains(qs(WARN)));

  // A shorter answer leaves none of the longer one's rows; an empty one
  // empties the table and takes the button away.
  ask(*d);
  // The name appears with its {display_version} placeholder unfilled, unlike in the dry run, which
  // shows the PC's version there.
  EXPECT_EQ(column(d->table, 1), (QStringList{u"Stay on {display_version} {nokey}"_s}));
  ask(*d);
  EXPECT_EQ(d->table->rowCount(), 0);
  EXPECT_FALSE(d->b_use->isEnabled());
}

TEST_F(GuiAdvisor, TheSummaryAndReasonsKeepTheirLines) {
  // In a raw string \n stays two characters, and the JSON parser makes the line break of it. The
  // summary then gets an HTML break for it, while the table cell keeps the line break itself.
  chat.s->replies = {
      R"({"summary": "Desktop.\nFocus: games", "picks": [{"id": "t_mod", "why": "One.\nTwo."}]})",
      R"({"summary": "Desktop. Focus: games", "picks": []})"};
  auto d = scanned();
  ask(*d);
  EXPECT_EQ(d->summary->text(), u"<b>Zephyl Chat:</b> Desktop.<br>Focus: games"_s);
  EXPECT_EQ(d->table->item(0, 3)->text(), u"One.\nTwo."_s);
  // Shown on two lines at the dialog's width, not run together.
  const int two_lines = d->summary->heightForWidth(d->width());
  // The second summary has the same words in one line, so only the line break can account for a
  // difference in height.
  ask(*d);
  EXPECT_GT(two_lines, d->summary->heightForWidth(d->width()));
}

TEST_F(GuiAdvisor, OnlyTheFirstEightIgnoredIdsAreNamed) {
  Advice a;
  a.source = "ai";
  a.summary = "s";
  for (int i = 1; i <= 11; ++i) a.rejected.push_back("r" + std::to_string(i));
  const QString html = advice_html(a);
  EXPECT_TRUE(html.contains(u"11 suggestion(s)"_s));
  EXPECT_TRUE(html.endsWith(u"applied: r1, r2, r3, r4, r5, r6, r7, r8</span>"_s)) << html.toStdString();
}

TEST_F(GuiAdvisor, AFailedRequestFallsBackToTheRulesWithTheErrorAsText) {
  chat.s->error = "<script>no</script> relay down";
  auto d = scanned();
  ask(*d);
  ASSERT_TRUE(d->advice.has_value());
  EXPECT_EQ(d->advice->source, "rules");
  const QString html = d->summary->text();
  EXPECT_TRUE(html.startsWith(u"<b>Built-in rules:</b> "_s));
  EXPECT_TRUE(html.contains(u"<span style='color:"_s + qs(WARN) +
                            u"'>Zephyl Chat couldn't be reached (&lt;script&gt;no&lt;/script&gt; "
                            u"relay down). Showing built-in rules instead.</span>"_s))
      << html.toStdString();
  EXPECT_FALSE(html.contains(u"ignored"_s));
  // A reply that is no JSON falls back the same way.
  chat.s->replies = {"", "no json here"};
  ask(*d);
  EXPECT_EQ(d->advice->source, "rules");
  EXPECT_TRUE(d->summary->text().contains(u"no JSON in reply"_s));
}

TEST_F(GuiAdvisor, ARequestThatGivesNothingSaysSo) {
  auto d = scanned();
  // The label holds the asking text at this point in a real request; set here by hand, it shows
  // that _advised replaces it.
  d->summary->setText(u"Asking Zephyl Chat… (can take up to a couple of minutes)"_s);
  d->_advised(std::nullopt);
  EXPECT_EQ(d->summary->text(), "The request failed - see the log in the main window.");
}

TEST_F(GuiAdvisor, TheAskingTextHoldsARealEllipsis) {
  chat.s->hold = true;
  auto d = scanned();
  d->b_ai->click();
  // This blocks the window thread without running its event loop, so the job reaches ai_chat on
  // another thread. While it is held there, no answer can replace the text under test.
  ASSERT_TRUE(chat.s->entered.tryAcquire(1, 10000));
  EXPECT_EQ(d->summary->text(), u"Asking Zephyl Chat\u2026 (can take up to a couple of minutes)"_s);
  chat.s->release.release();
}

TEST_F(GuiAdvisor, TheRequestUsesTheStatusOfItsClickAndALateAnswerGoesNowhere) {
  chat.s->hold = true;
  chat.s->replies = {R"({"summary": "ok", "picks": [{"id": "t_mod", "why": "w"}]})"};
  QPointer<AdvisorDialog> d = scanned().release();
  const auto checked = f.w->checked;
  d->b_ai->click();
  ASSERT_TRUE(chat.s->entered.tryAcquire(1, 10000));

  // While the request runs: the window's map changes under it, a second job
  // is refused, and the dialog goes away.
  f.w->status.clear();
  DialogScript script({DialogScript::click(u"OK"_s)});
  d->b_scan->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
  EXPECT_EQ(script.seen.at(0).text, "Still working on the last job.");
  EXPECT_EQ(d->facts_box->toPlainText(), u"Scanning\u2026 (10-30 seconds)"_s);
  d->reject();
  // Closing a dialog need not destroy it, so it is deleted here. Had it gone already, the QPointer
  // would give null, which delete accepts.
  delete d.data();
  ASSERT_TRUE(d.isNull());

  // Counted after the refused scan and before the release, so that only what the late answer does
  // can change it.
  const int lines = f.log().size();
  chat.s->release.release();
  ASSERT_TRUE(test::wait_idle(*f.w));
  EXPECT_EQ(f.log().size(), lines);
  EXPECT_EQ(f.w->checked, checked);
  EXPECT_TRUE(script.unexpected.isEmpty());
}

TEST_F(GuiAdvisor, TheCopiedStatusDecidesTheCandidates) {
  chat.s->hold = true;
  chat.s->replies = {R"({"summary": "ok", "picks": [{"id": "t_mod", "why": "w"}]})"};
  auto d = scanned();
  d->b_ai->click();
  ASSERT_TRUE(chat.s->entered.tryAcquire(1, 10000));
  // The change falls between the click and the answer. The pick for t_mod must still become a row,
  // as it was a candidate when the button was pressed.
  f.w->status.clear();
  chat.s->release.release();
  ASSERT_TRUE(test::wait_idle(*f.w));
  EXPECT_EQ(column(d->table, 1), (QStringList{u"Open menus at once"_s}));
}

TEST_F(GuiAdvisor, TickedPicksJoinTheMainSelection) {
  chat.s->replies = {R"({"summary": "s", "picks": [
      {"id": "t_mod", "why": "a"}, {"id": "t_exp", "why": "b"}, {"id": "t_cmd", "why": "c"}]})"};
  // t_cmd and t_priv are ticked in the window beforehand. The dialog ends with t_mod and t_exp
  // ticked and t_cmd not.
  f.w->checked = {"t_cmd", "t_priv"};
  f.w->stf->setCurrentIndex(0);
  // A row other than 0, so that the check after use_picks sees the list move back to the first
  // one.
  f.w->cats->setCurrentRow(2);
  auto d = scanned();
  ask(*d);
  d->table->item(2, 0)->setCheckState(Qt::Unchecked);  // t_cmd: ticked in the window already
  d->table->item(1, 0)->setCheckState(Qt::Checked);    // t_exp
  d->b_use->click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  // Picks are only added: t_cmd stays selected although its box in the dialog was cleared.
  EXPECT_EQ(f.w->checked, (std::set<std::string>{"t_cmd", "t_exp", "t_mod", "t_priv"}));
  EXPECT_EQ(f.w->stf->currentText(), "Selected");
  EXPECT_EQ(f.w->cats->currentRow(), 0);
  // Two is the number of ticked picks, t_mod and t_exp, and not the four tweaks now selected.
  EXPECT_EQ(f.log().last(), "AI Advisor: 2 picks selected. Review them, then Preview / Apply.");
  std::vector<std::string> rows = f.rows();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"t_cmd", "t_exp", "t_mod", "t_priv"}));
}

TEST_F(GuiAdvisor, ShowWhatIsSentShowsBothMessages) {
  auto d = scanned();
  QString text;
  DialogScript script({[&](QWidget* w) {
    text = w->findChild<QPlainTextEdit*>()->toPlainText();
    DialogScript::reject()(w);
  }});
  d->b_sent->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(script.seen.at(0).title, "Exactly what is sent to Zephyl Chat");
  EXPECT_TRUE(text.startsWith(u"SYSTEM:\n"_s));
  EXPECT_TRUE(text.contains(u"\n\nUSER:\nPC facts (JSON):\n"_s));
  EXPECT_TRUE(text.endsWith(u"\n"_s));
  EXPECT_TRUE(text.contains(u"t_mod |"_s));
}

}  // namespace
}  // namespace vantrel
