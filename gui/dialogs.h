#pragma once
// Two small modal dialogs: a list of named items that the user must tick a
// box to accept, and a read-only text for reading.
//
// Both are built whole in their constructors and hold nothing but their
// widgets; the caller constructs one, runs exec() on the window thread and
// drops it. Their look comes from the application's style sheet.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QCheckBox;
class QPushButton;

namespace vantrel {

class ConfirmDialog : public QDialog {
  Q_OBJECT

 public:
  using Item = std::pair<QString, QString>;  // (name, explanation)

  // `items` are shown in order as a bold name over an orange explanation;
  // both are inserted as rich text, unescaped. exec() returns Accepted only
  // after "Continue", which is enabled exactly while `tick` is ticked;
  // Cancel, Escape and the close button give Rejected.
  ConfirmDialog(QWidget* parent, const QString& title, const QString& intro,
                const std::vector<Item>& items, const QString& need_tick);

  QCheckBox* tick = nullptr;
  QPushButton* ok = nullptr;
};

class TextDialog : public QDialog {
  Q_OBJECT

 public:
  // Shows `lines`, one after another, in a read-only pane with a Close
  // button. exec() always ends with Rejected.
  TextDialog(QWidget* parent, const QString& title, const QStringList& lines);
};

}  // namespace vantrel
