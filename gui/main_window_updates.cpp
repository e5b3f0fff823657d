/*
 * Carries an update from the check to the start of its installer, as two background jobs with a
 * question between them. The first job's result goes to `_update_found`, which asks and may start
 * the download; that job's result goes to `_update_downloaded`, which starts the installer and
 * quits. Both jobs turn exceptions into failure values, so the callbacks tell outcomes apart by
 * type. A failure or a refusal ends the chain and leaves the program open.
 */
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>
#include <cstdint>
#include <exception>

#include "gui/main_window.h"
#include "gui/qt_text.h"
#include "sysaccess/text_util.h"
#include "sysaccess/version.h"

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::int64_t MIB = 1048576;

}  // namespace

void MainWindow::check_updates(bool manual) {
  if (engine->b->sim()) {
    if (manual) append_log(u"Simulation: update check skipped."_s);
    return;
  }
  // The job gets its own copy of the function instead of `this`, so it touches no window member
  // while it runs.
  auto find = updates.find;
  run_bg(
      [find](JobContext&) -> UpdateCheck {
        // Every failure is a failure: only a feed that was read and checked
        // can say "up to date".
        try {
          std::optional<UpdateInfo> u = find();
          if (!u) return UpToDate{};
          return std::move(*u);
        } catch (...) {
          return CheckFailed{error_text(std::current_exception())};
        }
      },
      [this, manual](std::optional<UpdateCheck> res) { _update_found(std::move(res), manual); },
      false);
}

void MainWindow::_update_found(std::optional<UpdateCheck> res, bool manual) {
  const QString title = qs(APP_NAME);
  // No result at all becomes an ordinary failure, so the branch below reports both kinds.
  if (!res) res = CheckFailed{"The update check stopped with an error (see the log)."};
  if (const auto* failed = std::get_if<CheckFailed>(&*res)) {
    append_log(u"Update check: "_s + qs(failed->message));
    // `manual` decides only whether this failure and the up-to-date answer open a box; a found
    // update asks either way.
    if (manual) QMessageBox::warning(this, title, qs(failed->message));
    return;
  }
  if (std::holds_alternative<UpToDate>(*res)) {
    const QString text = u"Vantrel PC "_s + qs(APP_VERSION) + u" is up to date."_s;
    append_log(text);
    if (manual) QMessageBox::information(this, title, text);
    return;
  }
  const UpdateInfo info = std::get<UpdateInfo>(*res);
  const QString notes = info.notes.empty() ? QString() : u"\n\nWhat's new: "_s + qs(info.notes);
  const QString question = u"Vantrel PC "_s + qs(info.version) + u" is available (you have "_s +
                           qs(APP_VERSION) + u")."_s + notes +
                           u"\n\nDownload and install it now? Vantrel PC will close and reopen. "
                           u"Your undo history and settings are kept."_s;
  if (QMessageBox::question(this, title, question, QMessageBox::Yes | QMessageBox::No) !=
      QMessageBox::Yes) {
    append_log(u"Update "_s + qs(info.version) + u" skipped for now."_s);
    return;
  }
  auto fetch = updates.download;
  run_bg(
      [fetch, info](JobContext& ctx) -> DownloadOutcome {
        try {
          const std::string label = "Downloading Vantrel PC " + info.version + " (MB)";
          // Counts whole MiB: 5767168 bytes got (5.5 MiB) shows as 5. A negative count becomes 0
          // before the cast to unsigned, which would otherwise make it huge. The total is at least
          // 1, so a size of 500000, 0 or -1 gives 1.
          auto progress = [&ctx, &label](std::int64_t got, std::int64_t size) {
            ctx.progress(static_cast<std::size_t>(std::max<std::int64_t>(got, 0) / MIB),
                         static_cast<std::size_t>(std::max<std::int64_t>(size / MIB, 1)), label);
          };
          return fetch(info, progress);
        } catch (...) {
          return DownloadFailed{error_text(std::current_exception())};
        }
      },
      [this](std::optional<DownloadOutcome> res) { _update_downloaded(std::move(res)); }, false);
}

void MainWindow::_update_downloaded(std::optional<DownloadOutcome> res) {
  auto fail = [this](const std::string& why) {
    append_log(u"Update failed: "_s + qs(why));
    QMessageBox::warning(this, qs(APP_NAME), u"The update was not installed:\n"_s + qs(why));
  };
  if (!res) {
    fail("The download stopped with an error (see the log).");
    return;
  }
  if (const auto* failed = std::get_if<DownloadFailed>(&*res)) {
    fail(failed->message);
    return;
  }
  const std::string& path = std::get<std::string>(*res);
  // An empty path ends the update without a message, an installer or a quit.
  if (path.empty()) return;
  append_log(u"Downloaded and verified "_s + QFileInfo(qs(path)).fileName() +
             u" - starting the installer."_s);
  try {
    updates.start_installer(path);
  } catch (...) {
    // Nothing runs: the program stays, and says so.
    fail(error_text(std::current_exception()));
    return;
  }
  // Reached only when `start_installer` returned without throwing; quitting earlier would close
  // the program with no installer running.
  updates.quit();
}

}  // namespace vantrel
