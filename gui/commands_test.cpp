// Undo of the ticked tweaks, the undo history, the restore point, System
// Protection, the data folder and profiles, driven through their buttons.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "gui/gui_test_support.h"
#include "gui/qt_text.h"
#include "gui/sessions_dialog.h"
#include "sysaccess/text_util.h"
#include "testing/fault_backend.h"

namespace vantrel {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogScript;

// The tests click buttons of the main window and judge them by the log lines added since a
// remembered line count, along with the ticked set, the status map and the dialogs that appeared.
// SetUp builds a new window through the fixture, and w(), t() and since() all read that window, so
// they work only after it. Work started by a button may run in the background, which is why
// wait_idle comes before its results are read. A DialogScript must exist before the click that
// opens a modal dialog, because that click returns only once the dialog is answered.
class GuiCommands : public ::testing::Test {
 protected:
  void SetUp() override { f.make(); }
  MainWindow& w() { return *f.w; }
  // at() throws for an unknown id, so a misspelt id stops the test here and no null tweak reaches
  // the engine.
  const Tweak* t(const std::string& id) { return w().engine->by_id.at(id); }
  // The log lines added since `before` lines.
  QStringList since(int before) const { return f.log().mid(before); }
  test::WindowFixture f;
};

TEST_F(GuiCommands, UndoSelectedPutsBackTheTickedTweaksAndChecksAgain) {
  // The engine is called directly, past the window, so refresh_status has to bring the status map
  // up to date before the undo is tried.
  w().engine->apply({t("t_mod"), t("t_exp")}, {}, false);
  w().refresh_status();
  ASSERT_TRUE(test::wait_idle(w()));
  ASSERT_EQ(w().status.at("t_mod"), "Applied");
  // t_10 does not fit this PC and is left alone; t_na was never applied.
  w().checked = {"t_mod", "t_na", "t_10"};
  // Taken after the refresh has finished, so that since() holds only lines caused by the undo.
  const int before = f.log().size();
  DialogScript script({DialogScript::click(u"Yes"_s)});
  w().b_undo->click();
  ASSERT_TRUE(test::wait_idle(w()));
  ASSERT_EQ(script.seen.size(), 1u);
  EXPECT_EQ(script.seen[0].title, "Brindlecor Vantrel PC");
  // Three ids are ticked but two are counted: t_10 is dropped before the question, while t_na
  // still counts because its lack of an undo record only shows when the undo runs.
  EXPECT_EQ(script.seen[0].text, "Put back the original settings for 2 tweaks?");
  EXPECT_EQ(script.seen[0].buttons, (QStringList{u"Yes"_s, u"No"_s}));
  const QStringList log = since(before);
  // One line for each of the two tweaks, the total and the start of the check make four; the fifth
  // is not compared. The size is asserted first because the lines are then read by index.
  ASSERT_EQ(log.size(), 5) << log.join(u"\n"_s).toStdString();
  EXPECT_TRUE(log[0].endsWith(u"UNDO  Open menus at once"_s));
  EXPECT_TRUE(log[1].endsWith(
      u"skip  Stop the fax service (no undo record - it was not applied by Vantrel PC)"_s));
  // The skipped t_na does not count towards the total.
  EXPECT_EQ(log[2], "Undid 1 tweaks.");
  EXPECT_EQ(log[3], "Checking the current state of every tweak…");
  EXPECT_EQ(w().status.at("t_mod"), "Not applied");
  // t_exp was applied in the same call as t_mod but was not ticked, so it stays: the undo works by
  // tweak and not by whole session.
  EXPECT_EQ(w().status.at("t_exp"), "Applied");
  EXPECT_EQ(w().checked, (std::set<std::string>{"t_mod", "t_na", "t_10"}));
}

TEST_F(GuiCommands, UndoSelectedRefusesNothingFittingAndStopsAtNo) {
  // No ticks at all, and only a tick that does not fit this PC, must end in the same notice.
  for (const auto& ticks : {std::set<std::string>{}, std::set<std::string>{"t_10"}}) {
    w().checked = ticks;
    DialogScript script({DialogScript::click(u"OK"_s)});
    w().b_undo->click();
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].text, "Tick the tweaks to undo, or use Undo history.");
  }
  // t_mod has not been applied in this test. The question still comes, since it counts fitting
  // ticks and not undo records.
  w().checked = {"t_mod"};
  const int before = f.log().size();
  DialogScript script({DialogScript::click(u"No"_s)});
  w().b_undo->click();
  ASSERT_EQ(script.seen.size(), 1u);
  EXPECT_EQ(script.seen[0].text, "Put back the original settings for 1 tweaks?");
  // Read straight after the click, without wait_idle, because after No there must be no job to
  // wait for.
  EXPECT_FALSE(w().busy());
  EXPECT_TRUE(since(before).isEmpty());
}

TEST_F(GuiCommands, AnUndoThatFailsStillLogsZeroAndChecksAgain) {
  w().engine->apply({t("t_mod")}, {}, false);
  // A session file that cannot be read back.
  for (const auto& e : std::filesystem::directory_iterator(f.tmp.data() / "undo")) {
    // Opening the stream empties the file first, so the session is replaced whole. The text is
    // valid JSON, but its item carries no backup data to put back.
    std::ofstream(e.path())
        << R"({"session": "x", "items": [{"id": "t_mod", "name": "no backups"}]})";
  }
  w().checked = {"t_mod"};
  const int before = f.log().size();
  DialogScript script({DialogScript::click(u"Yes"_s)});
  w().b_undo->click();
  ASSERT_TRUE(test::wait_idle(w()));
  const QStringList log = since(before);
  // Only the first three lines are fixed here; the check that follows may add more.
  ASSERT_GE(log.size(), 3) << log.join(u"\n"_s).toStdString();
  EXPECT_TRUE(log[0].startsWith(u"ERROR: "_s)) << log[0].toStdString();
  EXPECT_EQ(log[1], "Undid 0 tweaks.");
  EXPECT_EQ(log[2], "Checking the current state of every tweak…");
}

TEST_F(GuiCommands, TheHistoryChecksAgainOnlyWhenSomethingCameBack) {
  w().engine->apply({t("t_mod"), t("t_job")}, {}, false);
  struct Case {
    const char* name;
    int row;  // child row of the only session to undo; -1 none
    bool recheck;
  };
  // Items are listed in apply order: t_mod, then the one-way t_job.
  for (const Case& c : {Case{"nothing undone", -1, false}, Case{"one-way only", 1, false},
                        Case{"one tweak", 0, true}}) {
    SCOPED_TRACE(c.name);
    const int before = f.log().size();
    // No case expects -1, so it shows up as a failure if the step below returns before it reads
    // the dialog's count.
    int count = -1;
    // This runs inside b_hist->click(), while the dialog is open. The count is copied out before
    // Close is clicked, so the dialog is not touched after it has ended.
    DialogScript script({[&](QWidget* d) {
      auto* s = qobject_cast<SessionsDialog*>(d);
      if (s == nullptr) return;
      if (c.row >= 0) {
        // The undo button acts on the current item, so the row has to be chosen before the click.
        s->tree->setCurrentItem(s->tree->topLevelItem(0)->child(c.row));
        s->btn->click();
      }
      count = s->result_count;
      for (QPushButton* b : s->findChildren<QPushButton*>()) {
        if (b->text() == u"Close"_s) b->click();
      }
    }});
    w().b_hist->click();
    ASSERT_TRUE(test::wait_idle(w()));
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].title, "Undo history");
    EXPECT_TRUE(script.unexpected.isEmpty());
    EXPECT_EQ(count, c.recheck ? 1 : 0);
    EXPECT_EQ(since(before).contains(u"Checking the current state of every tweak…"_s), c.recheck);
  }
  EXPECT_EQ(w().status.at("t_mod"), "Not applied");
}

TEST_F(GuiCommands, RestorePointAndSystemProtectionOnTheSimulatedPc) {
  int before = f.log().size();
  w().b_rp->click();
  // The simulated job can end before this line is reached, so either it is still running or its
  // one line is already in the log.
  EXPECT_TRUE(w().busy() || since(before).size() == 1);
  ASSERT_TRUE(test::wait_idle(w()));
  // Delivers what is still queued for the window thread before the log is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(since(before), QStringList{u"simulated"_s});
  const auto cmds = f.sim->commands_copy();
  // The log line only says "simulated"; the recorded command shows that the request reached the
  // backend, and with which description.
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "restore point: Vantrel PC manual"), cmds.end());

  before = f.log().size();
  w().b_sp->click();
  ASSERT_TRUE(test::wait_idle(w()));
  QCoreApplication::processEvents();
  EXPECT_EQ(since(before), QStringList{u"System Protection turned on for C:"_s});
}

TEST(GuiCommandsReal, RestorePointAndSystemProtectionOutcomesAreLogged) {
  struct Case {
    const char* name;
    std::optional<CmdResult> ps;
    QString want;
  };
  // Exit code 1 gives the prefix and then the output with its last newline kept. Exit code 0 gives
  // the fixed sentence, and the output "noise" is not logged.
  const std::vector<Case> cases = {
      {"refused", CmdResult{1, "line one\nline two\n"},
       u"Could not turn on System Protection: line one\nline two\n"_s},
      {"ok", CmdResult{0, "noise"}, u"System Protection turned on for C:"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WindowFixture f;
    auto fb = std::make_unique<test::FaultBackend>(std::make_unique<SimBackend>());
    // The wrapper reports a real PC, so the window takes that path, while a SimBackend still lies
    // underneath and ps_answer supplies the script's result.
    fb->sim_answer = false;
    fb->ps_answer = c.ps;
    // The engine takes ownership of the backend below, so this pointer is good only as long as f.w
    // keeps that engine.
    test::FaultBackend* pc = fb.get();
    f.w = std::make_unique<MainWindow>(
        std::make_unique<Engine>(test::sample_tweaks(), std::move(fb)), nullptr);
    ASSERT_TRUE(test::wait_idle(*f.w));
    const int before = f.log().size();
    f.w->b_sp->click();
    ASSERT_TRUE(test::wait_idle(*f.w));
    QCoreApplication::processEvents();
    // One entry, the output unchanged behind the prefix.
    EXPECT_EQ(f.w->logbox->toPlainText().split(u'\n').mid(before).join(u'\n'), c.want);
    ASSERT_FALSE(pc->scripts.empty());
    // The backslash does not escape the quote in PowerShell, so with a system drive of C: the
    // argument is C:\.
    EXPECT_EQ(pc->scripts.back(), R"(Enable-ComputerRestore -Drive "$env:SystemDrive\")");

    // A job that raises: the runner's error line, then the fallback text.
    const int before_rp = f.w->logbox->toPlainText().split(u'\n').size();
    // Set only after the System Protection job has ended, so that job runs without the fault.
    pc->fail_nth("reg_get", 1, "registry gone");
    f.w->b_rp->click();
    ASSERT_TRUE(test::wait_idle(*f.w));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.w->logbox->toPlainText().split(u'\n').mid(before_rp),
              (QStringList{u"ERROR: registry gone"_s, u"Restore point failed"_s}));
  }
}

TEST_F(GuiCommands, TheDataFolderOpensAtOnceEvenDuringAJobAndComesBackWhole) {
  std::vector<std::filesystem::path> opened;
  // Records the path in place of opening a folder on the desktop.
  w().effects.open_folder = [&](const std::filesystem::path& p) { opened.push_back(p); };
  // The click has to create this folder again, which is checked below.
  std::filesystem::remove_all(f.tmp.data() / "backups");
  // Starts with nothing to acquire, so the job below blocks and the window stays busy until
  // release() is called.
  QSemaphore release;
  w().run_bg(
      [&release](JobContext&) {
        release.acquire();
        return 0;
      },
      [](std::optional<int>) {});
  ASSERT_TRUE(w().busy());
  EXPECT_TRUE(w().b_folder->isEnabled());
  const int before = f.log().size();
  w().b_folder->click();
  ASSERT_EQ(opened.size(), 1u);
  // equivalent() asks whether both paths lead to the same folder on disk, so a different spelling
  // of the path does not matter.
  EXPECT_TRUE(std::filesystem::equivalent(opened[0], f.tmp.data()));
  EXPECT_TRUE(std::filesystem::is_directory(f.tmp.data() / "backups"));
  EXPECT_TRUE(since(before).isEmpty());
  // Has to come before wait_idle, which would otherwise wait for a job that cannot end.
  release.release();
  ASSERT_TRUE(test::wait_idle(w()));
}

// The folder of the run's PC: on Windows the simulated PC's is not the real
// one's, and neither kind of run shows the other's files.
TEST(GuiDataFolder, OpensTheFolderOfItsPc) {
  test::TempDir tmp(/*real_pc_apart=*/true);
  for (bool simulated : {true, false}) {
    auto b = std::make_unique<test::FaultBackend>(test::sample_backend());
    b->sim_answer = simulated;
    MainWindow w(std::make_unique<Engine>(test::sample_tweaks(), std::move(b)), nullptr);
    w.updates.find = [] { return std::optional<UpdateInfo>(); };  // no network
    ASSERT_TRUE(test::wait_idle(w));
    std::vector<std::filesystem::path> opened;
    w.effects.open_folder = [&](const std::filesystem::path& p) { opened.push_back(p); };
    w.b_folder->click();
    ASSERT_EQ(opened.size(), 1u) << simulated;
    EXPECT_TRUE(std::filesystem::equivalent(opened[0], simulated ? tmp.data() : tmp.real_data()))
        << simulated << " " << opened[0];
  }
}

// The file dialogs' answers, and what they were asked.
struct FakeFiles {
  // Left empty, it plays a dialog that the user cancelled.
  QString answer;
  QStringList asked;  // caption | start | filter
  // The returned function holds `this`, so the object must stay in place while the window can call
  // it. The answer is read at each call, so a test may change it after installing the function.
  WindowEffects::FileAsk ask() {
    return [this](QWidget* parent, const QString& caption, const QString& start,
                  const QString& filter) {
      // The parent is noted in the same string, so one comparison also shows that the dialog was
      // given a window to belong to.
      asked << caption + u" | "_s + start + u" | "_s + filter +
                   (parent != nullptr ? u" | parent"_s : u""_s);
      return answer;
    };
  }
};

// Reads in text mode, so Windows line ends come back as \n. A file that cannot be opened gives an
// empty string, which fails the comparison.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(GuiCommands, SavingAProfileWritesTheSortedIdsAndLogsThePath) {
  FakeFiles files;
  w().effects.save_file = files.ask();

  // Nothing ticked: a notice and no file dialog.
  DialogScript refuse({DialogScript::click(u"OK"_s)});
  w().b_save->click();
  ASSERT_EQ(refuse.seen.size(), 1u);
  EXPECT_EQ(refuse.seen[0].text, "Nothing selected.");
  EXPECT_TRUE(files.asked.isEmpty());

  // Cancelled: nothing written, nothing logged.
  w().checked = {"t_priv", "t_exp", "t_10"};
  int before = f.log().size();
  w().b_save->click();
  EXPECT_EQ(files.asked,
            QStringList{u"Save profile | VantrelPC_profile_v1.json | Profile (*.json) | parent"_s});
  EXPECT_TRUE(since(before).isEmpty());

  const auto path = f.tmp.path() / "mine.json";
  files.answer = qs(path.string());
  w().b_save->click();
  EXPECT_EQ(since(before), QStringList{u"Saved 3 tweaks to "_s + files.answer});
  // The digit sorts before the letters, so t_10 comes first. It is saved although it does not fit
  // this PC; leaving it out is up to loading.
  EXPECT_EQ(read_all(path),
            "{\n \"app\": \"Brindlecor Vantrel PC\",\n \"version\": \"1.1.4\",\n \"tweaks\": [\n"
            "  \"t_10\",\n  \"t_exp\",\n  \"t_priv\"\n ]\n}");
}

TEST_F(GuiCommands, LoadingAProfileReplacesTheSelection) {
  FakeFiles files;
  w().effects.open_file = files.ask();
  w().checked = {"t_mod", "t_cmd"};
  const auto path = f.tmp.path() / "p.json";
  // The temporary stream closes at the end of the statement, so the whole text is in the file
  // before a click reads it.
  std::ofstream(path) << R"({"app": "x", "tweaks": ["t_exp", "t_10", "made_up", "t_priv"]})";

  // Cancelled: nothing changes.
  int before = f.log().size();
  w().b_load->click();
  EXPECT_EQ(files.asked, QStringList{u"Load profile |  | Profile (*.json) | parent"_s});
  EXPECT_EQ(w().checked, (std::set<std::string>{"t_mod", "t_cmd"}));
  EXPECT_TRUE(since(before).isEmpty());

  files.answer = qs(path.string());
  w().b_load->click();
  // Neither old tick is in the file, so a merge would show here. Of the four ids, t_exp and t_priv
  // are ticked, t_10 is the 1 in the message below, and made_up is dropped without being counted.
  EXPECT_EQ(w().checked, (std::set<std::string>{"t_exp", "t_priv"}));
  EXPECT_EQ(since(before),
            QStringList{u"Loaded 2 tweaks (1 don't apply to this Windows version)."_s});
  // With every filter open and "Selected", the table lists just those.
  w().cats->setCurrentRow(0);
  w().search->clear();
  w().tier->setCurrentIndex(0);
  w().stf->setCurrentText(u"Selected"_s);
  // The rows keep the table's own order, not the sorted order of the ids.
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"t_priv", "t_exp"}));
  EXPECT_EQ(w().sel_label->text(), "2 selected  (1 expert)");

  // An empty list ticks nothing.
  std::ofstream(path) << R"({"tweaks": []})";
  before = f.log().size();
  w().b_load->click();
  EXPECT_TRUE(w().checked.empty());
  EXPECT_EQ(since(before),
            QStringList{u"Loaded 0 tweaks (0 don't apply to this Windows version)."_s});
}

// A file that is no profile is told in one sentence that names it; a file
// name holding line breaks or control characters stays on one log line.
TEST_F(GuiCommands, AFileThatIsNoProfileIsToldByName) {
  FakeFiles files;
  w().effects.open_file = files.ask();
  // `name` is the file name on disk in UTF-8, `shown` its form in the log. Each unwanted character
  // turns into one space and none is dropped: U+2029 and U+202E together leave two spaces before
  // .json.
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"bad.json", "bad.json"},
      {"two\xE2\x80\xA8lines\xE2\x80\xA9\xE2\x80\xAE.json", "two lines  .json"},
#ifndef _WIN32  // names Windows refuses
      {"esc\x1B[2J\r\nERROR: forged.json", "esc [2J  ERROR: forged.json"},
#endif
  };
  for (const auto& c : cases) {
    const auto path = f.tmp.path() / path_from_utf8(c.name);
    // The byte FF never occurs in UTF-8, so the content fails as text as well as JSON.
    std::ofstream(path, std::ios::binary) << "\xFF{not json";
    const std::string full = path_to_utf8(path);
    files.answer = qs(full);
    // Both lengths are in UTF-8 bytes, so the cut leaves the folder with its last separator, ready
    // for the shown name.
    const std::string folder = full.substr(0, full.size() - c.name.size());
    const int before = f.log().size();
    w().b_load->click();
    EXPECT_EQ(since(before), QStringList{qs("ERROR: The file " + folder + c.shown +
                                            " is not a readable Vantrel PC profile.")});
  }
}

TEST_F(GuiCommands, AFileThatIsNoProfileLeavesTheSelectionAlone) {
  FakeFiles files;
  w().effects.open_file = files.ask();
  const auto path = f.tmp.path() / "bad.json";
  files.answer = qs(path.string());
  // Text that is not JSON, an object without a "tweaks" list, and a list that holds numbers in
  // place of ids.
  for (const char* text : {"{not json", R"({"app": "x"})", R"({"tweaks": [1, 2]})"}) {
    SCOPED_TRACE(text);
    std::ofstream(path) << text;
    w().checked = {"t_mod"};
    w().b_load->click();
    EXPECT_EQ(w().checked, std::set<std::string>{"t_mod"});
    // Checks only that no success line was logged.
    EXPECT_FALSE(f.log().last().startsWith(u"Loaded"_s));
  }
}

}  // namespace
}  // namespace vantrel
