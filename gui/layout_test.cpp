// The window as the user sees it: the whole catalog on the simulated PC, the
// style sheet applied as the program applies it, measured at 1400 x 860.
#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextItem>
#include <QTreeWidget>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "gui/dialogs.h"
#include "gui/gui_test_support.h"
#include "gui/qt_text.h"
#include "gui/sessions_dialog.h"
#include "gui/style.h"
#include "sysaccess/sim_backend.h"

namespace vantrel {
namespace {

using namespace Qt::Literals::StringLiterals;

// The application's style sheet for the life of a test.
class Styled {
 public:
  Styled() : before_(qApp->styleSheet()) { qApp->setStyleSheet(qs(STYLE)); }
  ~Styled() { qApp->setStyleSheet(before_); }

 private:
  QString before_;
};

// The window over the whole catalog, shown at its own size, first status
// check done.
class FullWindow {
 public:
  FullWindow() {
    w = std::make_unique<MainWindow>(
        std::make_unique<Engine>(TWEAKS(), std::make_unique<SimBackend>()), nullptr);
    w->show();
    EXPECT_TRUE(test::wait_idle(*w));
    QTest::qWait(20);
  }
  ~FullWindow() {
    if (w) test::wait_idle(*w);
  }
  test::TempDir tmp;
  Styled style;
  std::unique_ptr<MainWindow> w;
};

// Every text the paint code hands over, in drawing order: what the eye gets
// after the style's own shortening.
class TextRecorder : public QPaintEngine {
 public:
  TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override {
    texts << item.text();
    pens << state->pen().color();
  }
  Type type() const override { return QPaintEngine::User; }
  QStringList texts;
  QList<QColor> pens;  // the pen of each text
};

class RecordingDevice : public QPaintDevice {
 public:
  RecordingDevice(QSize size, int dpi) : size_(size), dpi_(dpi) {}
  QPaintEngine* paintEngine() const override { return &engine; }
  mutable TextRecorder engine;

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        return size_.width() * 254 / (dpi_ * 10);
      case PdmHeightMM:
        return size_.height() * 254 / (dpi_ * 10);
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return dpi_;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return 1 << 24;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize size_;
  int dpi_;
};

// A job's gate: the job waits on `opened` until the test releases it, at the
// latest when the gate goes, before the window does.
struct Gate {
  std::promise<void> p;
  std::shared_future<void> opened = p.get_future().share();
  bool released = false;
  void release() {
    if (!released) p.set_value();
    released = true;
  }
  ~Gate() { release(); }
};

struct Drawn {
  QStringList texts;
  QList<QColor> pens;
};

Drawn drawn(QWidget* w) {
  RecordingDevice dev(w->size(), w->logicalDpiY());
  w->render(&dev);
  return {dev.engine.texts, dev.engine.pens};
}

QStringList drawn_texts(QWidget* w) { return drawn(w).texts; }

// Labels, buttons and tick boxes of the window that are cut off: a wrapped
// label lower than its text needs, any other narrower than its text.
QStringList clipped_texts(QWidget* top) {
  QStringList out;
  for (QLabel* l : top->findChildren<QLabel*>()) {
    if (!l->isVisibleTo(top) || l->text().isEmpty()) continue;
    int need = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
    if (need > l->height() || (!l->wordWrap() && l->sizeHint().width() > l->width())) {
      out << QStringLiteral("%1 (%2x%3, needs %4x%5)")
                 .arg(l->text().left(60))
                 .arg(l->width())
                 .arg(l->height())
                 .arg(l->wordWrap() ? l->width() : l->sizeHint().width())
                 .arg(need);
    }
  }
  for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(top) || b->text().isEmpty()) continue;
    if (b->sizeHint().width() > b->width() || b->sizeHint().height() > b->height()) {
      out << b->text();
    }
  }
  return out;
}

TEST(GuiLayout, EveryTextOfTheWindowIsWholeAtItsSize) {
  FullWindow f;
  ASSERT_EQ(f.w->size(), QSize(1400, 860));
  auto clipped = [&] { return clipped_texts(f.w.get()).join('\n').toStdString(); };
  EXPECT_EQ(clipped(), "");
  // A job shows the progress bar; nothing may lose its room to it.
  const int log_height = f.w->logbox->height();
  Gate gate;
  f.w->run_bg(
      [opened = gate.opened](JobContext&) {
        opened.wait();
        return 0;
      },
      [](std::optional<int>) {});
  QTest::qWait(20);
  EXPECT_TRUE(f.w->prog->isVisible());
  EXPECT_EQ(clipped(), "");
  EXPECT_EQ(f.w->logbox->height(), log_height);
  gate.release();
  EXPECT_TRUE(test::wait_idle(*f.w));
}

// The legend at the panel's foot keeps every line at the window's size also
// when the buttons above it get a taller font than the planned one (under
// Wine, without Segoe UI, each is a few pixels higher); the buttons give up
// some padding instead, and their texts stay whole.
TEST(GuiLayout, TheLegendStaysWholeUnderATallerButtonFont) {
  FullWindow f;
  QLabel* legend = nullptr;
  for (QLabel* l : f.w->b_ai->parentWidget()->findChildren<QLabel*>()) {
    if (l->text().startsWith(u"<b>Levels</b>"_s)) legend = l;
  }
  ASSERT_NE(legend, nullptr);
  const struct {
    const char* font;
    const char* rule;
  } fonts[] = {{"as planned", ""},
               {"buttons 12 pt", "QPushButton { font-size: 12pt; }"},
               {"buttons 15 pt", "QPushButton { font-size: 15pt; }"},
               {"everything 12 pt", "* { font-size: 12pt; }"}};
  for (const auto& font : fonts) {
    SCOPED_TRACE(font.font);
    qApp->setStyleSheet(qs(STYLE) + QString::fromUtf8(font.rule));
    QTest::qWait(20);
    ASSERT_EQ(f.w->size(), QSize(1400, 860));
    EXPECT_LE(legend->heightForWidth(legend->width()), legend->height());
    // The text's line and the border above and below it.
    for (QPushButton* b : {f.w->b_ai, f.w->b_apply, f.w->b_upd}) {
      EXPECT_GE(b->height(), b->fontMetrics().height() + 2) << b->text().toStdString();
    }
    EXPECT_LE(f.w->b_upd->geometry().bottom(), legend->geometry().top());
  }
}

// The drawn texts of the category list hold each row's count whole, its
// name whole or shortened with "…", selected or not, in the colour the style
// sheet gives the row (the expert category its own red unless selected): at
// the window's size, where the list scrolls, and from the height on where
// all rows fit and the scroll bar goes.
TEST(GuiLayout, EveryCategoryCountIsDrawnWhole) {
  FullWindow f;
  QListWidget* cats = f.w->cats;
  ASSERT_EQ(cats->count(), 28);
  const struct {
    QSize size;
    bool scrolls;
  } sizes[] = {{{1400, 860}, true}, {{1400, 990}, false}, {{1920, 1040}, false}};
  for (const auto& at : sizes) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(at.size.width()).arg(at.size.height()).toStdString());
    f.w->resize(at.size);
    QTest::qWait(20);
    ASSERT_EQ(f.w->size(), at.size);
    ASSERT_EQ(cats->verticalScrollBar()->isVisible(), at.scrolls);
    auto check_row = [&](int r, bool selected) {
      cats->scrollToItem(cats->item(r));
      QString text = cats->item(r)->text();
      qsizetype cut = text.lastIndexOf(u"  ("_s);
      ASSERT_GT(cut, 0) << text.toStdString();
      QString name = text.left(cut), count = text.mid(cut);
      const Drawn d = drawn(cats->viewport());
      qsizetype at_text = -1;
      for (qsizetype i = 0; i < d.texts.size() && at_text < 0; ++i) {
        const QString& t = d.texts[i];
        if (!t.endsWith(count)) continue;
        QString shown = t.left(t.size() - count.size());
        if (shown.endsWith(QChar(0x2026))) shown.chop(1);
        if (!shown.isEmpty() && name.startsWith(shown)) at_text = i;
      }
      const char* state = selected ? "selected" : "not selected";
      ASSERT_GE(at_text, 0) << state << ": " << text.toStdString()
                            << " drawn as one of: " << d.texts.join(" | ").toStdString();
      const bool own_red = cats->item(r)->data(Qt::UserRole) == u"expert"_s;
      QColor want(selected ? ROW_SELECTED_TEXT : own_red ? BAD : ROW_TEXT);
      EXPECT_EQ(d.pens[at_text].name(), want.name()) << state << ": " << text.toStdString();
    };
    for (int r = 0; r < cats->count(); ++r) {
      cats->setCurrentRow(r);
      check_row(r, true);
    }
    cats->setCurrentRow(0);
    for (int r = 1; r < cats->count(); ++r) check_row(r, false);
  }
}

// Lines added during and after a job are in view: the progress bar that a
// job shows must not leave the log stuck above its end.
TEST(GuiLayout, TheLogShowsItsNewestLineDuringAndAfterAJob) {
  FullWindow f;
  QScrollBar* bar = f.w->logbox->verticalScrollBar();
  for (int i = 0; i < 40; ++i) f.w->append_log(QStringLiteral("earlier line %1").arg(i));
  QTest::qWait(20);
  ASSERT_GT(bar->maximum(), 0);
  ASSERT_EQ(bar->value(), bar->maximum());

  Gate gate;
  f.w->run_bg(
      [opened = gate.opened](JobContext& c) {
        c.sink("job started");
        opened.wait();
        c.sink("ERROR: job line at the end");
        return 0;
      },
      [&f](std::optional<int>) { f.w->append_log(u"Status checked: done."_s); });
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return f.w->logbox->toPlainText().endsWith("job started"); }, 5000));
  QTest::qWait(20);
  EXPECT_EQ(bar->value(), bar->maximum()) << "during the job";
  gate.release();
  ASSERT_TRUE(test::wait_idle(*f.w));
  QTest::qWait(20);
  EXPECT_TRUE(f.w->logbox->toPlainText().endsWith(u"Status checked: done."_s));
  EXPECT_EQ(bar->value(), bar->maximum()) << "after the job";
  f.w->append_log(u"one more"_s);
  EXPECT_EQ(bar->value(), bar->maximum()) << "a line after the job";
}

// A user who scrolled up to read keeps the place; back at the end, the log
// follows again.
TEST(GuiLayout, TheLogStaysWhereTheUserScrolledUntilBackAtTheEnd) {
  FullWindow f;
  QScrollBar* bar = f.w->logbox->verticalScrollBar();
  for (int i = 0; i < 40; ++i) f.w->append_log(QStringLiteral("line %1").arg(i));
  QTest::qWait(20);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  int reading = bar->value();
  ASSERT_LT(reading, bar->maximum());
  f.w->append_log(u"while reading"_s);
  f.w->set_busy(true);
  QTest::qWait(20);
  EXPECT_EQ(bar->value(), reading);
  f.w->set_busy(false);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  f.w->append_log(u"back at the end"_s);
  EXPECT_EQ(bar->value(), bar->maximum());
}

// However the pane's height changes under it (the fault once came from a
// progress bar taking the log's room), a pane at its end stays there: also
// one that the user scrolled away from and back to the very end.
TEST(GuiLayout, AFollowingPaneKeepsItsEndThroughAHeightChange) {
  Styled style;
  const struct {
    const char* name;
    bool scrolled_back;
  } cases[] = {{"never scrolled", false}, {"scrolled up, then back to the end", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPlainTextEdit pane;
    follow_log_end(&pane);
    pane.setFixedSize(600, 130);
    pane.show();
    for (int i = 0; i < 40; ++i) pane.appendPlainText(QStringLiteral("line %1").arg(i));
    QTest::qWait(20);
    QScrollBar* bar = pane.verticalScrollBar();
    if (c.scrolled_back) {
      bar->triggerAction(QAbstractSlider::SliderPageStepSub);
      ASSERT_LT(bar->value(), bar->maximum());
      bar->triggerAction(QAbstractSlider::SliderToMaximum);
      ASSERT_EQ(bar->value(), bar->maximum());
    }
    pane.setFixedSize(600, 100);
    QTest::qWait(20);
    pane.appendPlainText(u"ERROR: the newest line"_s);
    QTest::qWait(20);
    EXPECT_EQ(bar->value(), bar->maximum());
    pane.setFixedSize(600, 130);
    QTest::qWait(20);
    pane.appendPlainText(u"and one after it"_s);
    EXPECT_EQ(bar->value(), bar->maximum());
  }
}

// The tracks beside a scroll bar's handle show one colour, also under a
// platform style that would dither them (the Windows style does; Fusion, the
// usual one on Linux, does not).
TEST(GuiLayout, ScrollBarTracksAreOneColourUnderTheWindowsStyle) {
  Styled style;
  std::unique_ptr<QStyle> windows(QStyleFactory::create(u"Windows"_s));
  ASSERT_NE(windows, nullptr);
  QListWidget list;
  for (int i = 0; i < 200; ++i) list.addItem(QString(150, u'x') + QString::number(i));
  list.resize(300, 300);
  QScrollBar* bars[] = {list.verticalScrollBar(), list.horizontalScrollBar()};
  for (QScrollBar* bar : bars) bar->setStyle(windows.get());
  list.show();
  QTest::qWait(20);
  for (QScrollBar* bar : bars) bar->setValue(bar->maximum() / 2);
  QTest::qWait(20);
  const QImage shot = list.grab().toImage();
  for (QScrollBar* bar : bars) {
    SCOPED_TRACE(bar->orientation() == Qt::Vertical ? "vertical" : "horizontal");
    ASSERT_TRUE(bar->isVisible());
    QStyleOptionSlider o;
    o.initFrom(bar);
    o.subControls = QStyle::SC_All;
    o.orientation = bar->orientation();
    if (o.orientation == Qt::Horizontal) o.state |= QStyle::State_Horizontal;
    o.minimum = bar->minimum();
    o.maximum = bar->maximum();
    o.sliderPosition = o.sliderValue = bar->value();
    o.singleStep = bar->singleStep();
    o.pageStep = bar->pageStep();
    const QPoint at = bar->mapTo(&list, QPoint(0, 0));
    const QRect handle =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_TRUE(bar->rect().contains(handle));
    ASSERT_LT(handle.height() * handle.width(), bar->width() * bar->height() / 2);
    QSet<QRgb> track;
    for (int y = 0; y < bar->height(); ++y) {
      for (int x = 0; x < bar->width(); ++x) {
        if (!handle.contains(x, y)) track.insert(shot.pixel(at + QPoint(x, y)));
      }
    }
    EXPECT_EQ(track.size(), 1);
  }
}

// The log and the text dialog (the dry run, what the advisor sends) show a
// fixed-pitch face at 9 pt, also where Consolas is missing.
TEST(GuiLayout, TheListingPanesAreFixedPitch) {
  FullWindow f;
  TextDialog d(f.w.get(), u"Dry run"_s, {u"REG  HKLM\\X  a = 1"_s});
  d.show();
  QTest::qWait(20);
  auto* pane = d.findChild<QPlainTextEdit*>();
  ASSERT_NE(pane, nullptr);
  for (QPlainTextEdit* p : {f.w->logbox, pane}) {
    QFontInfo info(p->font());
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
    EXPECT_EQ(info.pointSize(), 9) << info.family().toStdString();
    EXPECT_EQ(QFontMetrics(p->font()).horizontalAdvance(u"iiii"_s),
              QFontMetrics(p->font()).horizontalAdvance(u"MMMM"_s))
        << info.family().toStdString();
  }
}

// The undo history opens at its own size, its intro wrapped and whole, and
// its tree draws a long tweak name whole beside a state column as wide as
// what it holds.
TEST(GuiLayout, TheUndoHistoryOpensAtItsSizeWithItsTextsWhole) {
  FullWindow f;
  const Tweak* longest = f.w->engine->by_id.at("windowed_opt");
  ASSERT_EQ(longest->name, "Windowed game optimisations + variable refresh rate");
  f.w->engine->apply({longest}, {}, false);
  SessionsDialog d(f.w.get(), *f.w->engine);
  d.show();
  QTest::qWait(20);
  EXPECT_EQ(d.width(), 760);
  EXPECT_EQ(d.height(), 520);
  EXPECT_EQ(clipped_texts(&d).join('\n').toStdString(), "");

  ASSERT_EQ(d.tree->topLevelItemCount(), 1);
  QTreeWidgetItem* session = d.tree->topLevelItem(0);
  d.tree->expandAll();
  QTest::qWait(20);
  const QStringList drawn = drawn_texts(d.tree->viewport());
  for (const QString& whole :
       {session->text(0), session->text(1), qs(longest->name), u"active"_s}) {
    EXPECT_TRUE(drawn.contains(whole))
        << whole.toStdString() << " drawn as one of: " << drawn.join(" | ").toStdString();
  }
  // QTreeView hides the width its rows want behind a protected override.
  const QAbstractItemView* view = d.tree;
  QHeaderView* head = d.tree->header();
  EXPECT_LE(head->sectionSize(1), std::max(view->sizeHintForColumn(1), head->sectionSizeHint(1)));
}

}  // namespace
}  // namespace vantrel
