// The window as the user sees it: the whole catalog on the simulated PC, the
// style sheet applied as the program applies it, measured at 1400 x 860.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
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
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    texts << item.text();
    pens << state->pen().color();
    fonts << item.font();
    // The line box from the baseline point, and the clip it is drawn in,
    // both on the device.
    const QTransform to_device = painter()->deviceTransform();
    const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    boxes << to_device.mapRect(box);
    clips << (painter()->hasClipping() ? to_device.mapRect(painter()->clipBoundingRect())
                                       : QRectF());
  }
  Type type() const override { return QPaintEngine::User; }
  QStringList texts;
  QList<QColor> pens;  // the pen of each text
  QList<QFont> fonts;
  QList<QRectF> boxes;  // each text's line box on the device
  QList<QRectF> clips;  // the clip each text is drawn in; null: none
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
  QList<QFont> fonts;
  QList<QRectF> boxes;
  QList<QRectF> clips;
  QSize device;

  // Text `i` drawn whole: its line box inside the drawn widget and inside
  // the clip it is drawn in, so no part of a letter is cut away.
  bool whole(qsizetype i) const {
    // Sideways only rounding in the transforms; up and down the fractional
    // ascent and descent of a line that is laid out in whole pixels (a cut
    // letter loses more than half a pixel).
    constexpr qreal kAcross = 0.01, kUpDown = 0.5;
    const QRectF& b = boxes[i];
    auto inside = [&](const QRectF& r) {
      return b.left() >= r.left() - kAcross && b.right() <= r.right() + kAcross &&
             b.top() >= r.top() - kUpDown && b.bottom() <= r.bottom() + kUpDown;
    };
    return inside(QRectF(QPointF(0, 0), QSizeF(device))) && (clips[i].isNull() || inside(clips[i]));
  }
  std::string where(qsizetype i) const {
    auto r = [](const QRectF& x) {
      return QStringLiteral("%1,%2 %3x%4")
          .arg(x.x())
          .arg(x.y())
          .arg(x.width())
          .arg(x.height())
          .toStdString();
    };
    return "'" + texts[i].toStdString() + "' at " + r(boxes[i]) + " in " +
           (clips[i].isNull() ? std::string("no clip") : "clip " + r(clips[i])) + " on " +
           std::to_string(device.width()) + "x" + std::to_string(device.height());
  }
};

Drawn drawn(QWidget* w) {
  RecordingDevice dev(w->size(), w->logicalDpiY());
  w->render(&dev);
  const TextRecorder& e = dev.engine;
  return {e.texts, e.pens, e.fonts, e.boxes, e.clips, w->size()};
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

// The sizes the window can take on the screens most laptops have: as it
// opens, maximised in the work area of 1366 x 768 and of 1280 x 720 (1920 x
// 1080 at 150 %, 2560 x 1440 at 200 %) without the taskbar, the same less a
// title bar, and its own minimum size (an invalid size here).
const struct WindowSize {
  const char* name;
  QSize size;
} kWindowSizes[] = {
    {"as it opens, 1400x860", {1400, 860}},
    {"maximised in a 1366x728 work area", {1366, 728}},
    {"1366x728 less a title bar", {1366, 697}},
    {"maximised in a 1280x680 work area", {1280, 680}},
    {"1280x680 less a title bar", {1280, 649}},
    {"at its minimum size", {}},
};

// Resizes the window to `at` (its minimum for an invalid size) and waits
// for the layout.
void take_size(MainWindow& w, const WindowSize& at) {
  w.resize(at.size.isValid() ? at.size : QSize(1, 1));
  QTest::qWait(20);
  if (at.size.isValid()) {
    ASSERT_EQ(w.size(), at.size);
  } else {
    ASSERT_EQ(w.size(), w.minimumSizeHint());
  }
}

QScrollArea* command_panel(MainWindow& w) {
  for (QWidget* p = w.b_ai->parentWidget(); p != nullptr; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
  }
  return nullptr;
}

QLabel* legend_of(MainWindow& w) {
  for (QLabel* l : w.b_ai->parentWidget()->findChildren<QLabel*>()) {
    if (l->text().startsWith(u"<b>Levels</b>"_s)) return l;
  }
  return nullptr;
}

// Whether `d` holds `text` drawn whole; the failure tells what was drawn.
::testing::AssertionResult drawn_whole(const Drawn& d, const QString& text) {
  for (qsizetype i = 0; i < d.texts.size(); ++i) {
    if (d.texts[i] != text) continue;
    if (d.whole(i)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cut: " << d.where(i);
  }
  return ::testing::AssertionFailure()
         << text.toStdString() << " not drawn; drawn: " << d.texts.join(" | ").toStdString();
}

// At every size the window can take, every text of the command panel is
// drawn whole where the user scrolls it into view: each button at its full
// height (its line and the style sheet's padding and border), the count
// label, the restore point box and every line of the legend. Where the
// panel is too low for all of them it scrolls instead of squeezing them.
// The search field shows its whole placeholder too.
TEST(GuiLayout, EveryTextOfTheCommandPanelIsDrawnWholeAtEverySize) {
  FullWindow f;
  MainWindow& w = *f.w;
  // Null where the panel does not scroll.
  QScrollArea* panel = command_panel(w);
  QLabel* legend = legend_of(w);
  ASSERT_NE(legend, nullptr);
  QTextDocument legend_doc;
  legend_doc.setHtml(legend->text());
  const QString legend_text = legend_doc.toPlainText().remove(QRegularExpression(u"\\s"_s));
  const QList<QPushButton*> buttons = {w.b_ai,      w.b_preview, w.b_apply, w.b_undo, w.b_hist,
                                       w.b_rp,      w.b_sp,      w.b_exp,   w.b_save, w.b_load,
                                       w.b_refresh, w.b_folder,  w.b_upd};
  for (const WindowSize& at : kWindowSizes) {
    SCOPED_TRACE(at.name);
    take_size(w, at);
    QWidget* view = panel != nullptr ? panel->viewport() : static_cast<QWidget*>(&w);
    auto scroll_to = [&](QWidget* x) {
      if (panel != nullptr) panel->ensureWidgetVisible(x, 0, 0);
      const QRect in_view(x->mapTo(view, QPoint(0, 0)), x->size());
      EXPECT_TRUE(view->rect().contains(in_view)) << "out of view";
    };
    for (QPushButton* b : buttons) {
      SCOPED_TRACE(b->text().toStdString());
      EXPECT_EQ(b->height(), b->sizeHint().height());
      EXPECT_GE(b->width(), b->sizeHint().width());
      scroll_to(b);
      EXPECT_TRUE(drawn_whole(drawn(b), QString(b->text()).replace(u"&&"_s, u"&"_s)));
    }
    scroll_to(w.sel_label);
    EXPECT_TRUE(drawn_whole(drawn(w.sel_label), w.sel_label->text()));
    scroll_to(w.rp);
    EXPECT_TRUE(drawn_whole(drawn(w.rp), w.rp->text()));
    scroll_to(legend);
    const Drawn d = drawn(legend);
    QString all;
    for (qsizetype i = 0; i < d.texts.size(); ++i) {
      all += d.texts[i];
      EXPECT_TRUE(d.whole(i)) << "legend: " << d.where(i);
    }
    EXPECT_EQ(all.remove(QRegularExpression(u"\\s"_s)), legend_text);
    EXPECT_TRUE(drawn_whole(drawn(w.search), w.search->placeholderText()));
  }
}

// The tweak table's needs and category columns give way before the name
// does: at every size the longest tweak name is drawn whole unless both of
// them are already down to the header's smallest section, and at the usual
// sizes it always is, with every column's header whole where there is room
// for them. A shortened text ends in "…" on its one line.
TEST(GuiLayout, TheTweakNameIsTheLastColumnToGiveWay) {
  FullWindow f;
  MainWindow& w = *f.w;
  QTableWidget* table = w.table;
  int longest = -1;
  for (int r = 0; r < table->rowCount(); ++r) {
    if (longest < 0 ||
        QFontMetrics(table->font()).horizontalAdvance(table->item(r, 1)->text()) >
            QFontMetrics(table->font()).horizontalAdvance(table->item(longest, 1)->text())) {
      longest = r;
    }
  }
  ASSERT_GE(longest, 0);
  const QString name = table->item(longest, 1)->text();
  QHeaderView* hh = table->horizontalHeader();
  for (const WindowSize& at : kWindowSizes) {
    SCOPED_TRACE(at.name);
    take_size(w, at);
    table->scrollToItem(table->item(longest, 1));
    QTest::qWait(20);
    const Drawn d = drawn(table->viewport());
    const bool at_floor = hh->sectionSize(4) <= hh->minimumSectionSize() &&
                          hh->sectionSize(5) <= hh->minimumSectionSize();
    if (at.size.isValid() || !at_floor) {
      EXPECT_TRUE(drawn_whole(d, name))
          << "needs " << hh->sectionSize(4) << " px, category " << hh->sectionSize(5) << " px";
    }
    // A column that gives way shortens its texts with "…" on their one
    // line, never wraps them into a row too low for two.
    for (qsizetype i = 0; i < d.texts.size(); ++i) {
      // A row the view shows only in part is whole once scrolled to.
      if (!QRectF(QPointF(0, 0), QSizeF(d.device)).contains(d.clips[i])) continue;
      QString shown = d.texts[i];
      const bool shortened = shown.endsWith(QChar(0x2026));
      if (shortened) shown.chop(1);
      bool a_cell = false;
      for (int r = 0; r < table->rowCount() && !a_cell; ++r) {
        for (int c = 1; c < table->columnCount() && !a_cell; ++c) {
          const QString cell = table->item(r, c)->text();
          a_cell = shortened ? cell.startsWith(shown) : cell == shown;
        }
      }
      EXPECT_TRUE(a_cell) << "no cell's text: " << d.where(i);
      EXPECT_TRUE(d.whole(i)) << d.where(i);
    }
    // Where the table holds the whole name and every other column at least
    // as wide as its header (the usual sizes, with the planned font), each
    // column still says what it holds.
    const QAbstractItemView* view = table;
    int headers_need = 0;
    for (int c = 0; c < table->columnCount(); ++c) {
      headers_need += c == 4 || c == 5
                          ? hh->sectionSizeHint(c)
                          : std::max(view->sizeHintForColumn(c), hh->sectionSizeHint(c));
    }
    if (at.size.isValid() && headers_need <= table->viewport()->width()) {
      const Drawn heads = drawn(hh->viewport());
      for (int c = 1; c < table->columnCount(); ++c) {
        EXPECT_TRUE(drawn_whole(heads, table->horizontalHeaderItem(c)->text()));
      }
    }
    // No column wider than the table.
    EXPECT_LE(hh->length(), table->viewport()->width());
  }
}

// The legend at the panel's foot keeps every line at the window's size also
// when the buttons above it get a taller font than the planned one (under
// Wine, without Segoe UI, each is a few pixels higher); the panel scrolls
// instead, and its buttons keep their full height.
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
    // The text's line with the style sheet's padding and border.
    for (QPushButton* b : {f.w->b_ai, f.w->b_apply, f.w->b_upd}) {
      EXPECT_GE(b->height(), b->fontMetrics().height() + 2) << b->text().toStdString();
      EXPECT_EQ(b->height(), b->sizeHint().height()) << b->text().toStdString();
    }
    EXPECT_LE(f.w->b_upd->geometry().bottom(), legend->geometry().top());
  }
}

// The drawn texts of the category list hold each row's count whole, its
// name whole or shortened with "…", selected or not, in the colour and
// weight the style sheet gives the row (the expert category its own red
// unless selected; the selected row at 600): at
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
      EXPECT_EQ(d.fonts[at_text].weight(), selected ? QFont::DemiBold : QFont::Normal)
          << state << ": " << text.toStdString();
      EXPECT_TRUE(d.whole(at_text)) << state << ": " << d.where(at_text);
    };
    for (int r = 0; r < cats->count(); ++r) {
      cats->setCurrentRow(r);
      check_row(r, true);
    }
    cats->setCurrentRow(0);
    for (int r = 1; r < cats->count(); ++r) check_row(r, false);
  }
}

// A row is judged to fit in exactly the width it is drawn in: at every list
// width from where "name  (count)" is shortened to where it fits with room
// to spare, the text drawn ends with its count and lies whole inside the
// clip it is drawn in, selected (at weight 600) or not.
TEST(GuiLayout, ACategoryRowIsFittedToTheVeryWidthItIsDrawnIn) {
  Styled style;
  QListWidget list;
  list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  use_category_rows(&list);
  const QStringList rows = {u"Privacy & telemetry  (31)"_s, u"Network  (7)"_s};
  list.addItems(rows);
  list.setCurrentRow(0);
  list.show();
  QTest::qWait(20);
  int fitted_whole = 0;
  for (int width = 140; width <= 300; ++width) {
    list.setFixedSize(width, 120);
    QTest::qWait(0);
    const Drawn d = drawn(list.viewport());
    for (const QString& row : rows) {
      const QString count = row.mid(row.lastIndexOf(u"  ("_s));
      qsizetype at = -1;
      for (qsizetype i = 0; i < d.texts.size() && at < 0; ++i) {
        QString shown = d.texts[i].left(d.texts[i].size() - count.size());
        if (shown.endsWith(QChar(0x2026))) shown.chop(1);
        if (d.texts[i].endsWith(count) && !shown.isEmpty() && row.startsWith(shown)) at = i;
      }
      ASSERT_GE(at, 0) << width << " px: " << row.toStdString()
                       << " drawn as one of: " << d.texts.join(" | ").toStdString();
      EXPECT_TRUE(d.whole(at)) << width << " px: " << d.where(at);
      if (d.texts[at] == row) ++fitted_whole;
    }
  }
  // The sweep reached the widths where both rows fit unshortened.
  EXPECT_GT(fitted_whole, 40);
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
