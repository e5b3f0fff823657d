#pragma once
// The advisor's dialog: scan this PC, ask the chat service (the built-in
// rules answer when it cannot), show the picks with tick boxes and hand the
// ticked ones to the main window's selection. It changes nothing on the PC.
//
// Everything here runs on the window thread. The scan and the request run as
// jobs of the main window's runner; a job holds copies of what it needs
// (facts, the status map, the client) and never the dialog, and a result
// that arrives after the dialog is gone is dropped.

#include <QDialog>
#include <memory>
#include <optional>

#include "advisor/advisor.h"
#include "sysaccess/backend.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace vantrel {

class Engine;
class MainWindow;

class AdvisorDialog : public QDialog {
  Q_OBJECT

 public:
  // `win` is the parent and must outlive the dialog's use (not owned); its
  // engine and client are taken from it here.
  explicit AdvisorDialog(MainWindow* win);

  MainWindow* win;
  Engine* engine;
  // The window's chat client, shared with the request jobs; may be null,
  // and the built-in rules then answer.
  std::shared_ptr<ChatClient> client;
  // The facts of the last scan that gave any; nullopt until then.
  std::optional<Json> facts;
  // The answer shown last; nullopt until the first one.
  std::optional<Advice> advice;

  QPlainTextEdit* facts_box = nullptr;
  QLabel* summary = nullptr;
  QTableWidget* table = nullptr;
  QPushButton* b_scan = nullptr;
  QPushButton* b_ai = nullptr;
  QPushButton* b_sent = nullptr;
  QPushButton* b_use = nullptr;

  // Starts the scan job; `_scanned` gets its facts (null when it raised;
  // not kept).
  void do_scan();
  void _scanned(const Json* res);
  // The exact request for the current facts and the window's live status,
  // in a text dialog.
  void show_sent();
  // Starts the request job over a copy of the window's status map; it falls
  // back to the built-in rules when the chat request fails in any way.
  void do_ai();
  // `res` nullopt: the rules raised too (the runner has logged why).
  void _advised(const std::optional<Advice>& res);
  // Adds the ticked picks to the window's selection, shows "Selected" in the
  // window and closes the dialog.
  void use_picks();
};

// The answer label's rich text for `a`. The chat service's summary, the
// note (which quotes a server's error text) and the rejected ids are
// escaped; only the dialog's own markup is markup.
QString advice_html(const Advice& a);

}  // namespace vantrel
