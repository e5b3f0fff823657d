/*
 * Compares the style sheet, the colour tables and the window classes with what the window relies
 * on. Each check throws at once, so one run reports one fault and a normal return means that all
 * of them passed.
 */
#include "gui/selfcheck.h"

#include <QColor>
#include <QMetaObject>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "engine/tweak.h"
#include "gui/advisor_dialog.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "gui/sessions_dialog.h"
#include "gui/style.h"

namespace vantrel {

namespace {

// Accepts what `QColor` can parse, such as "#1e90ff" or "red"; an empty text fails. `what` only
// names the entry in the error.
void need_colour(const std::string& what, const std::string& value) {
  if (!QColor(qs(value)).isValid()) {
    throw std::runtime_error("The window's colour " + what + " (" + value + ") is not a colour.");
  }
}

}  // namespace

void window_selfcheck() {
  if (STYLE.empty()) throw std::runtime_error("The window's style sheet is empty.");
  // A plain substring search: it proves the name occurs in the sheet, not that its rule is well
  // formed.
  for (const char* name : {"#Sidebar", "#LogBox", "#primary"}) {
    if (STYLE.find(name) == std::string::npos) {
      throw std::runtime_error(std::string("The window's style sheet lacks ") + name + ".");
    }
  }
  // The first entry spells out `std::pair` to fix the list's element type; the bare braces after
  // it convert to that type.
  for (const auto& [name, value] : {std::pair{"BG", BG}, {"SIDEBAR", SIDEBAR}, {"CARD2", CARD2},
                                    {"BORDER", BORDER}, {"TEXT", TEXT}, {"SUB", SUB},
                                    {"MUTED", MUTED}, {"DIM", DIM}, {"ACCENT", ACCENT},
                                    {"ACCENT2", ACCENT2}, {"OK", OK}, {"WARN", WARN}, {"BAD", BAD}}) {
    need_colour(name, value);
  }
  for (const std::string& tier : TIERS) {
    // `find` leaves the map unchanged, so a tier added to TIERS without a colour is reported here.
    auto it = TIER_COLOR.find(tier);
    if (it == TIER_COLOR.end()) throw std::runtime_error("The window has no colour for " + tier + ".");
    need_colour(tier, it->second);
  }
  // These texts are the map's keys, written out by hand: a new status is checked only once it is
  // added here.
  for (const char* st : {"Applied", "Not applied", "Unknown", "N/A", "Action", "..."}) {
    auto it = STATUS_COLOR.find(st);
    if (it == STATUS_COLOR.end()) {
      throw std::runtime_error(std::string("The window has no colour for ") + st + ".");
    }
    need_colour(st, it->second);
  }
  if (MainWindow::COLS.empty()) throw std::runtime_error("The tweak table has no columns.");
  for (const QMetaObject* m : {&MainWindow::staticMetaObject, &AdvisorDialog::staticMetaObject,
                               &SessionsDialog::staticMetaObject, &ConfirmDialog::staticMetaObject,
                               &TextDialog::staticMetaObject}) {
    // Only a root class such as QObject has no superclass, and these are all derived from it.
    if (m->superClass() == nullptr) {
      throw std::runtime_error(std::string("The window class ") + m->className() + " is broken.");
    }
  }
}

}  // namespace vantrel
