// The confirmation dialog lets the user go on only with the box ticked; the
// text dialog shows lines for reading and always ends rejected.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "gui/dialogs.h"
#include "gui/gui_test_support.h"

namespace vantrel {
namespace {

using namespace Qt::Literals::StringLiterals;

// Behaviour is tested on dialogs opened with show(), since exec() would block: a test waits until
// the window is exposed, sends a key, a click or close(), and then reads the visibility and the
// result code. make_confirm returns a dialog without a parent, so the caller owns it and has to
// delete it.
ConfirmDialog* make_confirm(std::vector<ConfirmDialog::Item> items) {
  return new ConfirmDialog(nullptr, u"Title"_s, u"Read <i>this</i>"_s, items, u"I accept"_s);
}

TEST(GuiConfirmDialog, ContinueFollowsTheTickAndEnterDoesNothingWithoutIt) {
  std::unique_ptr<ConfirmDialog> d(make_confirm({}));
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
  EXPECT_EQ(d->windowTitle(), "Title");
  EXPECT_EQ(d->size(), QSize(640, 460));
  EXPECT_EQ(d->ok->text(), "Continue");
  EXPECT_EQ(d->tick->text(), "I accept");
  EXPECT_FALSE(d->tick->isChecked());
  EXPECT_FALSE(d->ok->isEnabled());

  // Enter with the box unticked: the dialog stays open.
  QTest::keyClick(d.get(), Qt::Key_Return);
  // Return clicks a dialog's default button only if that button is enabled, so the disabled
  // Continue is what keeps the window open.
  EXPECT_TRUE(d->isVisible());

  d->tick->setChecked(true);
  EXPECT_TRUE(d->ok->isEnabled());
  d->tick->setChecked(false);
  EXPECT_FALSE(d->ok->isEnabled());
  // After ticking and unticking, Enter must be as dead as it was at the start.
  QTest::keyClick(d.get(), Qt::Key_Return);
  EXPECT_TRUE(d->isVisible());

  // An empty list still needs the tick; with it, Continue accepts.
  QTest::keyClick(d->tick, Qt::Key_Space);
  // Asserted, because without the tick the mouse click below would land on a disabled button.
  ASSERT_TRUE(d->tick->isChecked());
  QTest::mouseClick(d->ok, Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST(GuiConfirmDialog, ItemsAreRichTextAndTheIntroWraps) {
  std::unique_ptr<ConfirmDialog> d(
      make_confirm({{u"First"_s, u"has <b>bold</b> words"_s}, {u"Second"_s, u"plain"_s}}));
  auto* list = d->findChild<QTextEdit*>();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isReadOnly());
  // The end of a paragraph and the <br> inside it both become newlines, so two items give four
  // lines. The tags around "bold" are taken as markup and vanish.
  EXPECT_EQ(list->toPlainText(), "First\nhas bold words\nSecond\nplain");
  EXPECT_TRUE(list->toHtml().contains(u"font-weight"_s));
  // Qt writes its own HTML back and may change the case of the colour, so case is ignored.
  EXPECT_TRUE(list->toHtml().contains(u"#f0883e"_s, Qt::CaseInsensitive));
  auto* intro = d->findChild<QLabel*>();
  ASSERT_NE(intro, nullptr);
  EXPECT_TRUE(intro->wordWrap());
  // A label's text() returns the source with its tags, unlike toPlainText() above.
  EXPECT_EQ(intro->text(), "Read <i>this</i>");
  auto* cancel = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
  ASSERT_NE(cancel, nullptr);
}

TEST(GuiConfirmDialog, CancelEscapeAndCloseAllReject) {
  struct Case {
    const char* how;
    std::function<void(ConfirmDialog&)> act;
  };
  const std::vector<Case> cases = {
      {"cancel",
       [](ConfirmDialog& d) {
         d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
       }},
      {"escape", [](ConfirmDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close", [](ConfirmDialog& d) { d.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::unique_ptr<ConfirmDialog> d(make_confirm({{u"A"_s, u"b"_s}}));
    // Ticked first, so that acceptance is possible and the rejection comes from the way out alone.
    d->tick->setChecked(true);
    // Neither Accepted nor Rejected has this value, so it remains if finished is never sent.
    int code = -1;
    QObject::connect(d.get(), &QDialog::finished, [&](int r) { code = r; });
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    c.act(*d);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(code, QDialog::Rejected);
  }
}

TEST(GuiTextDialog, ShowsTheLinesReadOnlyAndEveryWayOutRejects) {
  TextDialog d(nullptr, u"Dry run"_s, {u"one"_s, u"two\nthree"_s, u""_s, u"four"_s});
  EXPECT_EQ(d.windowTitle(), "Dry run");
  EXPECT_EQ(d.size(), QSize(900, 560));
  auto* pane = d.findChild<QPlainTextEdit*>();
  ASSERT_NE(pane, nullptr);
  // Four entries give five lines: the newline inside the second splits it in two, and the empty
  // third keeps a line of its own.
  EXPECT_EQ(pane->toPlainText(), "one\ntwo\nthree\n\nfour");
  EXPECT_EQ(pane->blockCount(), 5);
  EXPECT_TRUE(pane->isReadOnly());
  // family() returns the name that was asked for, so this holds even where the font is not
  // installed.
  EXPECT_EQ(pane->font().family(), "Consolas");
  EXPECT_EQ(pane->font().pointSize(), 9);
  auto* bb = d.findChild<QDialogButtonBox*>();
  ASSERT_EQ(bb->buttons().size(), 1);
  EXPECT_NE(bb->button(QDialogButtonBox::Close), nullptr);

  TextDialog empty(nullptr, u"T"_s, {});
  EXPECT_EQ(empty.findChild<QPlainTextEdit*>()->toPlainText(), "");

  const std::vector<std::function<void(TextDialog&)>> ways = {
      [](TextDialog& t) {
        t.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
      },
      [](TextDialog& t) { QTest::keyClick(&t, Qt::Key_Escape); },
      [](TextDialog& t) { t.close(); },
  };
  for (std::size_t i = 0; i < ways.size(); ++i) {
    SCOPED_TRACE(i);
    // Each way out ends its dialog, so each round needs a new one.
    TextDialog t(nullptr, u"T"_s, {u"x"_s});
    int code = -1;
    QObject::connect(&t, &QDialog::finished, [&](int r) { code = r; });
    t.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    ways[i](t);
    EXPECT_FALSE(t.isVisible());
    EXPECT_EQ(code, QDialog::Rejected);
  }
}

}  // namespace
}  // namespace vantrel
