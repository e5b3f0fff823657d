#include <QApplication>
#include <QBrush>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextEdit>
#include <fmt/core.h>
#include <algorithm>
#include <map>

#include "catalog/catalog.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "gui/style.h"
#include "tweakactions/substitute.h"

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

namespace {

// "safe" -> "Safe".
std::string capitalized(const std::string& s) {
  QString q = qs(s).toLower();
  if (!q.isEmpty()) q[0] = q[0].toUpper();
  return ss(q);
}

std::string cat_name(const std::string& id) {
  auto it = CAT_NAMES.find(id);
  return it == CAT_NAMES.end() ? id : it->second;
}

std::string needs_text(const Tweak& t) {
  static const std::map<std::string, std::string> kNeed = {
      {"none", ""}, {"explorer", "Explorer restart"}, {"logoff", "Sign out"}, {"reboot", "Restart"}};
  auto it = kNeed.find(t.reboot);
  std::string s = it == kNeed.end() ? t.reboot : it->second;
  if (!t.reversible()) s += s.empty() ? "one-way" : " · one-way";
  return s;
}

const std::vector<std::string> kLevels = {"", "safe", "moderate", "expert"};

constexpr int kNeedsColumn = 4;
constexpr int kCategoryColumn = 5;

// A category row reads "name  (count)". Where the row is too narrow, the
// name is shortened with "…" and the count stays whole. Measured in the
// fractional widths that drawing uses, so a text judged to fit is drawn
// whole.
QString fit_keeping_count(const QString& text, const QFontMetricsF& fm, qreal width) {
  if (fm.horizontalAdvance(text) <= width) return text;
  qsizetype cut = text.lastIndexOf(u"  ("_s);
  if (cut <= 0) return fm.elidedText(text, Qt::ElideRight, width);
  QString count = text.mid(cut);
  return fm.elidedText(text.left(cut), Qt::ElideRight, width - fm.horizontalAdvance(count)) + count;
}

// The category rows. The style draws each row's background and the painter
// its text, fitted to the very rectangle it is drawn in: handed back to the
// style, a text judged to fit was shortened again in the style's own
// measure. The text takes the colour the style sheet gives list rows, or
// the row's own (the expert category's red) unless selected.
class CategoryRows : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    // The style sheet's weight of the selected row, which the style would
    // apply only to a text it draws itself.
    if (o.state & QStyle::State_Selected) o.font.setWeight(QFont::DemiBold);
    const QWidget* w = o.widget;
    QStyle* style = w != nullptr ? w->style() : QApplication::style();
    // The same inner margin the style leaves around item text.
    int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w)
                  .adjusted(margin, 0, -margin, 0);
    const QString text = fit_keeping_count(o.text, QFontMetricsF(o.font), r.width());
    o.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
    p->save();
    p->setFont(o.font);
    p->setPen(text_colour(o, index));
    p->drawText(r, int(o.displayAlignment), text);
    p->restore();
  }

 private:
  static QColor text_colour(const QStyleOptionViewItem& o, const QModelIndex& index) {
    if (o.state & QStyle::State_Selected) return QColor(ROW_SELECTED_TEXT);
    QVariant fg = index.data(Qt::ForegroundRole);
    if (fg.canConvert<QBrush>()) return fg.value<QBrush>().color();
    return QColor(o.state & QStyle::State_MouseOver ? ROW_HOVER_TEXT : ROW_TEXT);
  }
};

// Refits the tweak table's columns whenever its viewport changes size.
class ColumnFitter : public QObject {
 public:
  explicit ColumnFitter(QTableWidget* table) : QObject(table), table_(table) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    const bool resized = e->type() == QEvent::Resize && watched == table_->viewport();
    const bool restyled =
        (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) && watched == table_;
    if (resized || restyled) fit_tweak_columns(table_);
    return false;
  }

 private:
  QTableWidget* table_;
};

}  // namespace

void use_category_rows(QListWidget* list) { list->setItemDelegate(new CategoryRows(list)); }

void keep_tweak_columns_fitted(QTableWidget* table) {
  QHeaderView* hh = table->horizontalHeader();
  hh->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  hh->setSectionResizeMode(1, QHeaderView::Stretch);
  hh->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  hh->setSectionResizeMode(3, QHeaderView::ResizeToContents);
  hh->setSectionResizeMode(kNeedsColumn, QHeaderView::Interactive);
  hh->setSectionResizeMode(kCategoryColumn, QHeaderView::Interactive);
  auto* fitter = new ColumnFitter(table);
  table->viewport()->installEventFilter(fitter);
  table->installEventFilter(fitter);
  fit_tweak_columns(table);
}

void fit_tweak_columns(QTableWidget* table) {
  QHeaderView* hh = table->horizontalHeader();
  if (hh->count() <= kCategoryColumn) return;
  // What a column sized to its contents takes (QTableView hides the
  // measure behind a protected override).
  const QAbstractItemView* view = table;
  auto natural = [&](int c) {
    return std::max(view->sizeHintForColumn(c), hh->sectionSizeHint(c));
  };
  int room = table->viewport()->width() - natural(1);
  for (int c = 0; c < hh->count(); ++c) {
    if (c != 1 && c != kNeedsColumn && c != kCategoryColumn) room -= natural(c);
  }
  int needs = natural(kNeedsColumn), category = natural(kCategoryColumn);
  int over = needs + category - room;
  auto give_way = [&over](int& width, int down_to) {
    const int by = std::clamp(over, 0, std::max(0, width - down_to));
    width -= by;
    over -= by;
  };
  // The category first (the list beside the table names it too), each
  // first down to its header's width, then to the smallest section.
  const int floor = hh->minimumSectionSize();
  give_way(category, hh->sectionSizeHint(kCategoryColumn));
  give_way(needs, hh->sectionSizeHint(kNeedsColumn));
  give_way(category, floor);
  give_way(needs, floor);
  hh->resizeSection(kNeedsColumn, needs);
  hh->resizeSection(kCategoryColumn, category);
}

void MainWindow::fill_cats() {
  QSignalBlocker block(cats);
  cats->clear();
  std::map<std::string, int> count;
  for (const Tweak* t : engine->tweaks) ++count[t->cat];
  auto* all = new QListWidgetItem(qs(fmt::format("All tweaks  ({})", engine->tweaks.size())));
  all->setData(Qt::UserRole, QVariant());
  cats->addItem(all);
  for (const auto& [id, name] : CATEGORIES) {
    auto it = count.find(id);
    if (it == count.end() || it->second == 0) continue;
    auto* item = new QListWidgetItem(qs(fmt::format("{}  ({})", name, it->second)));
    item->setData(Qt::UserRole, qs(id));
    if (id == "expert") item->setForeground(QBrush(QColor(qs(TIER_COLOR.at("expert")))));
    cats->addItem(item);
  }
  cats->setCurrentRow(0);
}

std::vector<const Tweak*> MainWindow::shown() const {
  std::string cat;
  if (QListWidgetItem* cur = cats->currentItem()) {
    QVariant v = cur->data(Qt::UserRole);
    if (v.isValid()) cat = ss(v.toString());
  }
  QString needle = search->text().toLower().trimmed();
  int ti = tier->currentIndex();
  std::string level = ti > 0 && ti < static_cast<int>(kLevels.size()) ? kLevels[ti] : "";
  QString filter = stf->currentText();
  std::vector<const Tweak*> out;
  for (const Tweak* t : engine->tweaks) {
    if (!cat.empty() && t->cat != cat) continue;
    if (!level.empty() && t->tier != level) continue;
    if (!needle.isEmpty()) {
      QString hay = qs(t->name + " " + t->desc + " " + t->id).toLower();
      if (!hay.contains(needle)) continue;
    }
    auto st = status.find(t->id);
    std::string s = st == status.end() ? "..." : st->second;
    if (filter == u"Not applied"_s && s != "Not applied" && s != "Unknown" && s != "Action") {
      continue;
    }
    if (filter == u"Applied"_s && s != "Applied") continue;
    if (filter == u"Selected"_s && checked.count(t->id) == 0) continue;
    out.push_back(t);
  }
  return out;
}

void MainWindow::_item_changed(QTableWidgetItem* item) {
  if (item == nullptr || item->column() != 0) return;
  std::string id = ss(item->data(Qt::UserRole).toString());
  if (item->checkState() == Qt::Checked) {
    checked.insert(id);
  } else {
    checked.erase(id);
  }
  _sel_label();
}

void MainWindow::_sel_label() {
  std::size_t expert = 0;
  for (const auto& id : checked) {
    auto it = engine->by_id.find(id);
    if (it != engine->by_id.end() && it->second->tier == "expert") ++expert;
  }
  std::string text = fmt::format("{} selected", checked.size());
  if (expert > 0) text += fmt::format("  ({} expert)", expert);
  sel_label->setText(qs(text));
}

void MainWindow::select_preset() {
  std::string key = ss(preset->currentData().toString());
  std::vector<std::string> ids = preset_ids(engine->all, key, &engine->info);
  checked.insert(ids.begin(), ids.end());
  append_log(qs(fmt::format(
      "Preset '{}' selected {} tweaks (already-applied ones are skipped when you apply).",
      ss(preset->currentText()), ids.size())));
  fill_table();
}

void MainWindow::set_shown(bool on) {
  for (const Tweak* t : shown()) {
    if (on) {
      checked.insert(t->id);
    } else {
      checked.erase(t->id);
    }
  }
  fill_table();
}

void MainWindow::clear_sel() {
  checked.clear();
  fill_table();
}

std::vector<const Tweak*> MainWindow::selected_tweaks() const {
  std::vector<const Tweak*> out;
  for (const Tweak* t : engine->tweaks) {
    if (checked.count(t->id) > 0) out.push_back(t);
  }
  return out;
}

void MainWindow::fill_table() {
  std::vector<const Tweak*> rows = shown();
  const MachineFacts& ctx = engine->ctx;
  {
    QSignalBlocker block(table);
    // Columns sized to their contents would be measured again for every
    // cell written, which grows with the square of the rows (seconds for
    // the whole catalog): measure them once, after the last cell.
    QHeaderView* hh = table->horizontalHeader();
    std::vector<QHeaderView::ResizeMode> modes;
    for (int c = 0; c < hh->count(); ++c) {
      modes.push_back(hh->sectionResizeMode(c));
      hh->setSectionResizeMode(c, QHeaderView::Fixed);
    }
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const Tweak& t = *rows[r];
      auto* tick = new QTableWidgetItem;
      tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      tick->setCheckState(checked.count(t.id) > 0 ? Qt::Checked : Qt::Unchecked);
      tick->setData(Qt::UserRole, qs(t.id));
      table->setItem(r, 0, tick);

      auto* name = new QTableWidgetItem(qs(fmt(t.name, ctx)));
      name->setToolTip(qs(fmt(t.desc, ctx)));
      table->setItem(r, 1, name);

      auto* level = new QTableWidgetItem(qs(capitalized(t.tier)));
      auto tc = TIER_COLOR.find(t.tier);
      if (tc != TIER_COLOR.end()) level->setForeground(QBrush(QColor(qs(tc->second))));
      table->setItem(r, 2, level);

      auto st = status.find(t.id);
      std::string s = st == status.end() ? "..." : st->second;
      auto sc = STATUS_COLOR.find(s);
      auto* stat = new QTableWidgetItem(qs(s));
      stat->setForeground(QBrush(QColor(qs(sc == STATUS_COLOR.end() ? "#C9D1D9" : sc->second))));
      table->setItem(r, 3, stat);

      table->setItem(r, 4, new QTableWidgetItem(qs(needs_text(t))));
      table->setItem(r, 5, new QTableWidgetItem(qs(cat_name(t.cat))));
    }
    for (int c = 0; c < hh->count(); ++c) hh->setSectionResizeMode(c, modes[c]);
    fit_tweak_columns(table);
  }
  _sel_label();
  if (!rows.empty()) {
    int cur = table->currentRow();
    show_detail(cur < 0 ? 0 : cur);
  }
}

void MainWindow::show_detail(int row) {
  QTableWidgetItem* item = row < 0 ? nullptr : table->item(row, 0);
  if (item == nullptr) {
    detail->clear();
    return;
  }
  const Tweak& t = *engine->by_id.at(ss(item->data(Qt::UserRole).toString()));
  const MachineFacts& ctx = engine->ctx;
  auto st = status.find(t.id);
  std::string desc = fmt(t.desc, ctx);
  std::string name = fmt(t.name, ctx);
  auto tc = TIER_COLOR.find(t.tier);
  std::string html = fmt::format("<h3 style='margin:0'>{}</h3>", name);
  html += fmt::format("<p><span style='color:{}'>{}</span> · {} · Windows {} · status: {}</p>",
                      tc == TIER_COLOR.end() ? std::string(TEXT) : tc->second,
                      capitalized(t.tier), cat_name(t.cat), t.os == "both" ? "10 & 11" : t.os,
                      st == status.end() ? "..." : st->second);
  html += fmt::format("<p><b>What this does:</b> {}</p>", desc.empty() ? name : desc);
  if (!t.warn.empty()) html += fmt::format("<p style='color:#FF6B70'><b>Warning:</b> {}</p>", t.warn);
  if (!t.note.empty()) html += fmt::format("<p style='color:#F5A524'><b>Note:</b> {}</p>", t.note);
  if (!t.reversible()) {
    html += "<p style='color:#F0883E'><b>One-way:</b> Vantrel PC can't undo this.</p>";
  }
  html += "<p style='color:#9AA0AB'><b>Exact changes:</b><br>";
  for (std::size_t i = 0; i < t.actions.size(); ++i) {
    std::string line = t.actions[i]->describe();
    std::string esc;
    for (char c : line) {
      if (c == '<') {
        esc += "&lt;";
      } else {
        esc += c;
      }
    }
    if (i > 0) html += "<br>";
    html += esc;
  }
  html += "</p>";
  detail->setHtml(qs(html));
}

}  // namespace vantrel
