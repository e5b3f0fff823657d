#include "gui/style.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <QWidget>
#include <fmt/core.h>

namespace vantrel {

const std::map<std::string, std::string> TIER_COLOR = {
    {"safe", OK},
    {"moderate", WARN},
    {"expert", BAD},
};

const std::map<std::string, std::string> STATUS_COLOR = {
    {"Applied", OK}, {"Not applied", SUB}, {"Unknown", MUTED},
    {"N/A", DIM},    {"Action", ACCENT2},  {"...", MUTED},
};

namespace {

// Rule order matters where two rules of equal specificity meet.
std::string build_style() {
  std::string s;
  auto rule = [&s](const char* selector, const std::string& decl) {
    s += fmt::format("{} {{ {} }}\n", selector, decl);
  };
  rule("*", fmt::format("font-family: 'Segoe UI'; font-size: 10pt; color: {};", TEXT));
  rule("QMainWindow, QWidget, QDialog", fmt::format("background: {};", BG));
  rule("#Sidebar", fmt::format("background: {}; border-right: 1px solid #1C1F26;", SIDEBAR));
  rule("#Sidebar QListWidget", fmt::format("background: {}; border: none;", SIDEBAR));
  rule("QLineEdit, QComboBox, QPlainTextEdit, QTextEdit, QListWidget, QTreeWidget",
       fmt::format("background: #12141A; color: {}; border: 1px solid {}; border-radius: 6px; "
                   "padding: 5px 7px; selection-background-color: {};",
                   TEXT, BORDER, ACCENT));
  rule("QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus",
       fmt::format("border-color: {};", ACCENT));
  rule("QListWidget::item",
       fmt::format("padding: 6px 8px; border-radius: 6px; color: {};", ROW_TEXT));
  rule("QListWidget::item:hover", fmt::format("background: #161920; color: {};", ROW_HOVER_TEXT));
  rule("QListWidget::item:selected",
       fmt::format("background: #132331; color: {}; font-weight: 600;", ROW_SELECTED_TEXT));
  rule("QTableWidget",
       fmt::format("background: {}; border: 1px solid #262A33; border-radius: 10px; "
                   "gridline-color: transparent; selection-background-color: #16293A; "
                   "selection-color: #FFFFFF;",
                   CARD2));
  rule("QTableWidget::item:selected", "color: #FFFFFF;");
  rule("QHeaderView::section",
       fmt::format("background: {}; color: {}; border: none; border-bottom: 1px solid #262A33; "
                   "padding: 6px;",
                   CARD2, MUTED));
  rule("QPushButton",
       fmt::format("background: #262A33; border: 1px solid {}; border-radius: 7px; "
                   "padding: 7px 14px; color: {};",
                   BORDER, TEXT));
  rule("QPushButton:hover", "background: #2E333E; border-color: #3A404C;");
  rule("QPushButton:pressed", "background: #22262E;");
  rule("QPushButton:disabled",
       fmt::format("color: {}; background: #1C1F26; border-color: #262A33;", DIM));
  rule("QPushButton#primary",
       fmt::format("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 {}, "
                   "stop:1 #1E7FD8); color: #14161B; font-weight: 600; border: none;",
                   ACCENT2));
  rule("QPushButton#primary:hover", fmt::format("background: {};", ACCENT2));
  // The id selector outweighs QPushButton:disabled, so without this the
  // primary button looks ready while a job runs.
  rule("QPushButton#primary:disabled",
       fmt::format("background: #1C1F26; color: {}; border: 1px solid #262A33;", DIM));
  rule("QComboBox QAbstractItemView",
       fmt::format("background: #1F2430; color: #E8EAF0; border: 1px solid #3A4152; outline: 0; "
                   "selection-background-color: {}; selection-color: #FFFFFF;",
                   ACCENT));
  rule("QMenu", "background: #1F2430; color: #E8EAF0; border: 1px solid #3A4152; padding: 4px;");
  rule("QMenu::item:selected", fmt::format("background: {}; color: #FFFFFF;", ACCENT));
  rule("QProgressBar",
       fmt::format("background: #262A33; border: none; border-radius: 4px; height: 10px; "
                   "text-align: center; color: {};",
                   TEXT));
  rule("QProgressBar::chunk",
       fmt::format("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 {}, stop:1 {}); "
                   "border-radius: 4px;",
                   ACCENT, ACCENT2));
  rule("QCheckBox::indicator, QTableWidget::indicator",
       "width: 16px; height: 16px; border: 1px solid #4A5060; border-radius: 4px; "
       "background: #12141A;");
  rule("QCheckBox::indicator:checked, QTableWidget::indicator:checked",
       fmt::format("background: {}; border-color: {};", ACCENT, ACCENT));
  rule("QScrollBar:vertical", "background: transparent; width: 10px;");
  rule("QScrollBar::handle:vertical", "background: #2C313B; border-radius: 4px; min-height: 30px;");
  rule("QScrollBar:horizontal", "background: transparent; height: 10px;");
  rule("QScrollBar::handle:horizontal",
       "background: #2C313B; border-radius: 4px; min-width: 30px;");
  rule("QScrollBar::add-line, QScrollBar::sub-line", "width: 0; height: 0;");
  // Without a rule of their own the page areas beside the handle are drawn
  // by the platform's style, which on Windows is a dithered pattern over
  // the transparent groove.
  rule("QScrollBar::add-page, QScrollBar::sub-page", "background: transparent;");
  rule("QSplitter::handle", fmt::format("background: {};", BG));
  rule("#LogBox",
       fmt::format("background: {}; border: 1px solid #1C1F26; border-radius: 8px;", SIDEBAR));
  rule("QToolTip",
       fmt::format("background: #1F2430; color: {}; border: 1px solid #3A4152;", TEXT));
  return s;
}

}  // namespace

const std::string STYLE = build_style();

namespace {

// A family this system really has whose glyphs are all one width. Without
// it, a missing "Consolas" falls to the general sans (Linux) or a serif
// face (Wine).
QString fixed_pitch_family() {
  QFontInfo sys(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  if (sys.fixedPitch()) return sys.family();
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family)) {
      return family;
    }
  }
  return sys.family();
}

}  // namespace

void use_mono_font(QWidget* pane) {
  static const QString fallback = fixed_pitch_family();
  QFont f(QStringList{QStringLiteral("Consolas"), fallback}, 9);
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  pane->setFont(f);
  pane->setStyleSheet(
      QStringLiteral("font-family: 'Consolas', '%1'; font-size: 9pt;").arg(fallback));
}

}  // namespace vantrel
