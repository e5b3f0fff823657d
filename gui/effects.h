#pragma once
// What the window does outside itself: restarting the PC, showing a folder in
// the file manager, and asking for a file name. Each is one replaceable
// function, so the window's tests run the real flows without touching the PC
// or waiting for a person at a file dialog.

#include <QString>
#include <filesystem>
#include <functional>

class QWidget;

namespace vantrel {

class Backend;

struct WindowEffects {
  // Restarts the PC in five seconds: "shutdown /r /t 5" through the command
  // interpreter of `b`, waited for; its exit code is ignored.
  std::function<void(Backend& b)> restart_pc;
  // Shows `folder` the way a double-click would; does not wait.
  std::function<void(const std::filesystem::path& folder)> open_folder;
  // A file dialog's answer (the chosen path, empty when cancelled), asked with
  // the parent, caption, start path and filter given. Saving asks before it
  // replaces a file.
  using FileAsk = std::function<QString(QWidget* parent, const QString& caption,
                                        const QString& start, const QString& filter)>;
  FileAsk save_file;
  FileAsk open_file;
};

// The real ones: the backend's command run, the desktop's folder opening and
// Qt's file dialogs. On the simulated PC (`simulated`) the file dialogs
// leave nothing of Qt's on the real one: Qt writes a file dialog's history
// and last folder into the user's settings store (on Windows the registry,
// under HKCU\Software\QtProject) when the dialog is destroyed, wherever
// the program keeps its own settings. So there the file dialogs are one
// dialog, made at first use and never destroyed; it remembers its folder
// and history for the run only.
WindowEffects system_effects(bool simulated = false);

}  // namespace vantrel
