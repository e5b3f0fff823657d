#pragma once
// The undo history: every recorded undo session, newest first, with its
// tweaks and whether each is still in effect; puts back a whole session or
// one tweak of it.
//
// The undo runs on the window thread, inside the dialog: the window's job
// buttons are disabled while a job runs and the dialog is modal, so no job
// runs alongside it.

#include <QDialog>
#include <string>

class QPushButton;
class QTreeWidget;

namespace vantrel {

class Engine;
class MainWindow;

class SessionsDialog : public QDialog {
  Q_OBJECT

 public:
  // Builds the dialog and fills the tree. `parent` receives the engine's log
  // lines through its append_log; both must outlive the dialog.
  SessionsDialog(MainWindow* parent, Engine& engine);

  Engine& engine;
  QTreeWidget* tree = nullptr;
  QPushButton* btn = nullptr;
  // Tweaks put back through this dialog, over all its undos. Read by the
  // window after exec() returns.
  int result_count = 0;
  // Set when an undo failed: it may have put tweaks back before it failed
  // (a session file that could not be rewritten), so the window checks the
  // statuses again rather than show stale ones.
  bool undo_failed = false;

  // Rebuilds the tree from the session files: collapsed, nothing selected.
  void fill();
  // Undoes the first selected row: a whole session or one tweak. Nothing
  // selected does nothing. An undo that fails as a whole adds nothing to
  // result_count, keeps the tree, and is told in a warning box and in the
  // window's log.
  void do_undo();

 private:
  MainWindow* window_;
};

}  // namespace vantrel
