// The window as it opens: title, size, state, layout, look and start-up.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/gui_test_support.h"
#include "gui/qt_text.h"
#include "gui/style.h"
#include "sysaccess/text_util.h"
#include "tweakactions/substitute.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using namespace Qt::Literals::StringLiterals;

// Returns what a reader sees of a rich text, with tags dropped and entities resolved:
// "<b>Levels</b>" becomes "Levels". Checks of wording go through it, checks of colours look at the
// raw HTML.
QString plain(const QString& html) {
  QTextDocument d;
  d.setHtml(html);
  return d.toPlainText();
}

TEST(GuiWindow, OpensBusyWithItsTitleSizeAndEmptyState) {
  test::WindowFixture f;
  // The false leaves the first status check still running. The busy state, the empty table and the
  // locked buttons below can only be seen before that check ends.
  f.make(false);
  MainWindow& w = *f.w;
  EXPECT_EQ(w.windowTitle(), "Brindlecor Vantrel PC 1.1.4");
  EXPECT_EQ(w.size(), QSize(1400, 860));
  EXPECT_TRUE(w.status.empty());
  EXPECT_TRUE(w.checked.empty());
  EXPECT_TRUE(w._first_status);
  EXPECT_TRUE(w.busy());
  QString first = w.logbox->toPlainText();
  // The whole log is compared, so this line must be the only one at this moment.
  EXPECT_EQ(first, QString::fromUtf8("Checking the current state of every tweak…"));
  // Pins the single ellipsis character by its code point; three full stops would fail here.
  EXPECT_EQ(first.back(), QChar(0x2026));
  // b_exp is not in this list, since restarting Explorer stays possible while a job runs.
  for (auto* b : {w.b_preview, w.b_apply, w.b_undo, w.b_hist, w.b_rp, w.b_sp, w.b_refresh,
                  w.b_load}) {
    EXPECT_FALSE(b->isEnabled());
  }
  EXPECT_EQ(w.table->rowCount(), 0);

  ASSERT_TRUE(test::wait_idle(w));
  // Handles events still queued once the window is idle, so that the log and the table are read in
  // their final state.
  QCoreApplication::processEvents();
  EXPECT_FALSE(w._first_status);
  // The total of 7 takes in the tweaks that read Action, Unknown or N/A; only one that reads
  // Applied counts towards the 1.
  EXPECT_EQ(f.log().last(), "Status checked: 1 of 7 already applied.");
  EXPECT_EQ(w.status.size(), 7u);
  EXPECT_EQ(w.status.at("t_priv"), "Applied");
  EXPECT_EQ(w.status.at("t_job"), "Action");
  EXPECT_EQ(w.status.at("t_cmd"), "Unknown");
  EXPECT_EQ(w.status.at("t_na"), "N/A");
  EXPECT_EQ(w.table->rowCount(), 7);
  EXPECT_TRUE(w.prog->isHidden());
  // The simulated PC skips the quiet update check without a word.
  EXPECT_FALSE(w.logbox->toPlainText().contains("update"));
}

TEST(GuiWindow, ARecheckLogsANewCountButNoSecondUpdateCheck) {
  test::WindowFixture f;
  f.make();
  // Changes the simulated registry directly, not through the window, so that only a new check can
  // notice it. It makes t_mod read Applied and lifts the count from 1 to 2.
  f.sim->reg_set(R"(HKCU\Control Panel\Desktop)", "MenuShowDelay", std::string("0"), REG_SZ_T);
  QTest::mouseClick(f.w->b_refresh, Qt::LeftButton);
  ASSERT_TRUE(test::wait_idle(*f.w));
  QCoreApplication::processEvents();
  EXPECT_EQ(f.log().last(), "Status checked: 2 of 7 already applied.");
  EXPECT_EQ(f.w->table->item(f.row_of("t_mod"), 3)->text(), "Applied");
  // An update check that the user asks for does answer on the simulated PC, with one line; the
  // quiet one at start-up logs nothing.
  QTest::mouseClick(f.w->b_upd, Qt::LeftButton);
  EXPECT_EQ(f.log().last(), "Simulation: update check skipped.");
}

TEST(GuiWindow, AFailedFirstCheckKeepsDotsAndLogsTheError) {
  // Declared before the window, so it is destroyed after it and the folder outlives the window.
  test::TempDir tmp;
  // A status whose backend refuses to forget its caches is a job error.
  class Refusing : public SimBackend {
   public:
    // The exception leaves the job function and is caught in Worker::run, which logs "ERROR: " and
    // this text and leaves the result empty.
    void invalidate() override { throw std::runtime_error("backend gone"); }
  };
  MainWindow w(std::make_unique<Engine>(test::sample_tweaks(), std::make_unique<Refusing>()),
               nullptr);
  ASSERT_TRUE(test::wait_idle(w));
  QCoreApplication::processEvents();
  QStringList log = w.logbox->toPlainText().split('\n');
  EXPECT_EQ(log.last(), "ERROR: backend gone");
  EXPECT_FALSE(w.logbox->toPlainText().contains("Status checked"));
  // A failed first check still counts as the first one.
  EXPECT_FALSE(w._first_status);
  ASSERT_EQ(w.table->rowCount(), 7);
  // The rows are built from the tweak list even without a result; column 3 then keeps its dots
  // because no status is known.
  for (int r = 0; r < 7; ++r) EXPECT_EQ(w.table->item(r, 3)->text(), "...");
}

TEST(GuiWindow, AnErrorInAHandlerIsLoggedAndTheWindowStaysUsable) {
  test::TempDir tmp;
  auto tweaks = test::sample_tweaks();
  // The opening brace has no closing one, the same shape as "{open", which fmt refuses in the
  // GuiTextFill test.
  tweaks[1].name = "Broken {name";  // a text the filler refuses
  MainWindow w(std::make_unique<Engine>(tweaks, test::sample_backend()), nullptr);
  ASSERT_TRUE(test::wait_idle(w));
  QCoreApplication::processEvents();
  QString log = w.logbox->toPlainText();
  // The job itself succeeds, so its count is logged. The error comes afterwards, from the handler
  // that takes the result, and is therefore the last line.
  EXPECT_TRUE(log.contains("Status checked: 1 of 7 already applied.")) << log.toStdString();
  EXPECT_TRUE(log.split('\n').last().startsWith("ERROR: ")) << log.toStdString();
  EXPECT_FALSE(w._first_status);
  EXPECT_TRUE(w.b_refresh->isEnabled());
  // The same fault from a user's action ends that action alone.
  w.tier->setCurrentIndex(1);
  EXPECT_TRUE(w.logbox->toPlainText().split('\n').last().startsWith("ERROR: "));
  // A new check must start and come back to idle, which shows that the failed handlers did not
  // leave the window locked.
  QTest::mouseClick(w.b_refresh, Qt::LeftButton);
  ASSERT_TRUE(test::wait_idle(w));
}

TEST(GuiWindow, LayoutTextsAndObjectNames) {
  test::WindowFixture f;
  f.make();
  MainWindow& w = *f.w;
  EXPECT_EQ(w.findChildren<QWidget*>("Sidebar").size(), 1);
  EXPECT_EQ(w.findChild<QWidget*>("Sidebar")->width(), 248);
  EXPECT_EQ(w.logbox->objectName(), "LogBox");
  EXPECT_EQ(w.logbox->maximumHeight(), 130);
  EXPECT_EQ(w.logbox->font().family(), "Consolas");
  // findChildren matches the object name, so a single hit equal to b_apply means that no other
  // button carries the name "primary".
  auto primaries = w.findChildren<QPushButton*>("primary");
  ASSERT_EQ(primaries.size(), 1);
  EXPECT_EQ(primaries[0], w.b_apply);
  EXPECT_EQ(w.search->placeholderText(), QString::fromUtf8("Search tweaks…"));
  EXPECT_EQ(w.tier->currentText(), "All levels");
  EXPECT_EQ(w.stf->currentText(), "Any status");
  EXPECT_EQ(w.preset->count(), 4);
  EXPECT_EQ(w.preset->currentText(), "Recommended (safe)");
  // Each entry shows a title and carries a key as its item data. Index 3 is the last of the four.
  EXPECT_EQ(w.preset->itemData(3).toString(), "workstation");
  EXPECT_TRUE(w.rp->isChecked());
  EXPECT_EQ(w.rp->text(), "Create a restore point first");
  QStringList panel;
  for (auto* b : {w.b_ai, w.b_preview, w.b_apply, w.b_undo, w.b_hist, w.b_rp, w.b_sp, w.b_exp,
                  w.b_save, w.b_load, w.b_refresh, w.b_folder, w.b_upd}) {
    panel << b->text();
  }
  // In a button's text Qt reads "&&" as one visible ampersand and a single "&" as a shortcut mark,
  // so the doubled form here is what text() returns.
  EXPECT_EQ(panel, QStringList({QString::fromUtf8("AI Advisor…"), "Preview changes (dry run)",
                                "Apply selected", "Undo selected",
                                QString::fromUtf8("Undo history…"), "Create restore point now",
                                "Turn on System Protection (C:)", "Restart File Explorer",
                                QString::fromUtf8("Save selection as profile…"),
                                QString::fromUtf8("Load profile…"), "Re-check status",
                                "Open logs && backups folder", "Check for updates"}));
  // Status is column 3 of this list, the index that other tests use to read a row's status; moving
  // a column breaks them too.
  QStringList headers;
  for (int c = 0; c < w.table->columnCount(); ++c) {
    headers << w.table->horizontalHeaderItem(c)->text();
  }
  EXPECT_EQ(headers, QStringList({"", "Tweak", "Level", "Status", "Needs", "Category"}));
  // simplified() turns every run of white space into one blank, so the check covers the words and
  // their order but not where the line is broken.
  EXPECT_EQ(plain(w.sysl->text()).simplified(),
            QString::fromUtf8("Windows 11 Professional 24H2 · build 26100.0 · 32 GB RAM · "
                              "Administrator · SIMULATION"));
  // Without this flag the loop would pass when no label holds the legend at all.
  bool legend = false;
  for (auto* l : w.findChildren<QLabel*>()) {
    if (l->text().contains("<b>Levels</b>")) {
      legend = true;
      EXPECT_THAT(plain(l->text()).toStdString(),
                  ::testing::HasSubstr("■ Expert – lowers security, confirm needed"));
    }
  }
  EXPECT_TRUE(legend);
}

TEST(GuiWindow, SystemLineShowsWholeGigabytesAndTheAdministratorState) {
  // Starts from the complete simulated facts and changes only the fields under test.
  MachineFacts m = simulated_facts();
  m.ram_kb = 16672358;  // 15.9 GiB
  m.admin = false;
  m.edition = "";
  QString line = plain(QString::fromStdString(system_line(m, false)));
  // The fraction is cut off, not rounded: 16672358 / 1048576 is about 15.9 and shows as 15.
  EXPECT_TRUE(line.contains("15 GB RAM")) << line.toStdString();
  EXPECT_TRUE(line.endsWith("NOT administrator - changes will fail")) << line.toStdString();
  EXPECT_FALSE(line.contains("SIMULATION"));
  // Looks at the HTML itself, because plain() would drop the colour.
  EXPECT_THAT(system_line(m, false), ::testing::HasSubstr(std::string("color:") + BAD));
}

TEST(GuiWindow, TheLogoFallsBackToTextWithoutAReadableImage) {
  test::TempDir tmp;
  auto junk = tmp.path() / "junk.png";
  std::ofstream(junk) << "not an image";
  // Two ways to have no logo, no path at all and a path to a file that is not an image, must end
  // in the same text.
  for (std::optional<std::string> p : {std::optional<std::string>(),
                                       std::optional<std::string>(path_to_utf8(junk))}) {
    QLabel l;
    show_logo(&l, p);
    EXPECT_EQ(l.text(), "BRINDLECOR\nVantrel PC");
    EXPECT_THAT(l.styleSheet().toStdString(), ::testing::HasSubstr(ACCENT));
  }
  // Four times as wide as high, so that a stretched logo would show in the numbers: scaled to 208
  // wide, the factor is 208 / 400 = 0.52 and the height 100 * 0.52 = 52.
  QImage wide(400, 100, QImage::Format_ARGB32);
  wide.fill(Qt::red);
  auto img = tmp.path() / "wide.png";
  ASSERT_TRUE(wide.save(QString::fromStdString(path_to_utf8(img))));
  QLabel l;
  show_logo(&l, path_to_utf8(img));
  QPixmap pm = l.pixmap();
  ASSERT_FALSE(pm.isNull());
  // This size is the pixel size divided by the device pixel ratio, so the expected numbers also
  // hold on a scaled screen.
  QSizeF shown = pm.deviceIndependentSize();
  EXPECT_EQ(shown.width(), 208);
  EXPECT_EQ(shown.height(), 52);
}

TEST(GuiWindow, ResourcesAreFoundInTheFirstFolderThatHoldsThem) {
  test::TempDir tmp;
  auto a = tmp.path() / "a", b = tmp.path() / "b";
  std::filesystem::create_directories(a / "assets");
  std::filesystem::create_directories(b / "assets");
  std::ofstream(b / "assets" / "x.png") << "b";
  std::vector<std::string> dirs = {path_to_utf8(a), path_to_utf8(b)};
  // Folder a comes first and has an assets folder too, but not the file. The search goes by the
  // file, so b answers.
  EXPECT_EQ(resource_in("assets/x.png", dirs), path_to_utf8(b / "assets" / "x.png"));
  // Once both folders hold the file, the order of dirs decides and a wins.
  std::ofstream(a / "assets" / "x.png") << "a";
  EXPECT_EQ(resource_in("assets/x.png", dirs), path_to_utf8(a / "assets" / "x.png"));
  EXPECT_EQ(resource_in("assets/none.png", dirs), std::nullopt);
}

TEST(GuiWindow, TheShippedAssetsGiveTheIconAndTheLogo) {
  // The build copies assets/ beside this test as it does beside the program.
  test::WindowFixture f;
  f.make();
  EXPECT_FALSE(f.w->windowIcon().pixmap(32).isNull());
  EXPECT_FALSE(f.w->windowIcon().pixmap(256).isNull());
  EXPECT_FALSE(f.w->logo->pixmap().isNull());
  // An empty text next to a pixmap shows that the fallback wording was not used.
  EXPECT_TRUE(f.w->logo->text().isEmpty());
}

TEST(GuiWindow, TheStyleSheetParsesWithoutWarnings) {
  // Static because the message handler is a plain function pointer: its lambda can capture
  // nothing, but it can reach a static variable.
  static QStringList warnings;
  // The list outlives one run of the test, so a repeated run has to start by emptying it.
  warnings.clear();
  // Returns the handler that was in place, which is kept for putting back at the end. Meanwhile
  // messages that mention neither word are dropped.
  auto old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    if (m.contains("parse", Qt::CaseInsensitive) || m.contains("style", Qt::CaseInsensitive)) {
      warnings << m;
    }
  });
  QString before = qApp->styleSheet();
  qApp->setStyleSheet(QString::fromStdString(STYLE));
  {
    test::WindowFixture f;
    f.make();
    // Showing, waiting and rendering make Qt apply the sheet to real widgets while the handler is
    // listening.
    f.w->show();
    QTest::qWait(50);
    f.w->grab();
    // A disabled primary button must not look ready.
    QImage ready = f.w->b_apply->grab().toImage();
    // Busy locks the button without any job, so the two pictures differ only through the button's
    // state.
    f.w->set_busy(true);
    QImage locked = f.w->b_apply->grab().toImage();
    f.w->set_busy(false);
    EXPECT_NE(ready, locked);
  }
  // The style sheet and the message handler belong to the whole process, so both go back for the
  // tests that follow. The block above has already destroyed its window.
  qApp->setStyleSheet(before);
  qInstallMessageHandler(old);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST(GuiWindow, RunGuiReusesTheApplicationAndAppliesTheStyle) {
  test::TempDir tmp;
  // Starts without a sheet, so that the STYLE found at the end must have been set by run_gui.
  qApp->setStyleSheet("");
  // Where the window opened on the screen's work area (the offscreen
  // screen's).
  QRect area, opened;
  QSize minimum;
  // run_gui does not return until its event loop ends, so the measuring and the closing are
  // arranged beforehand. The lambda writes to the locals above, which live until the test ends.
  QTimer::singleShot(300, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!qobject_cast<MainWindow*>(top)) continue;
      area = top->screen()->availableGeometry();
      opened = top->frameGeometry();
      minimum = top->minimumSizeHint();
      top->close();
    }
    // Ends the loop even if no window was found. In that case minimum keeps its default width of
    // -1 and area a width of 0, and the first assertion after the run fails.
    QCoreApplication::quit();
  });
  auto b = test::sample_backend();
  int rc = run_gui(std::make_unique<Engine>(test::sample_tweaks(), std::move(b)), nullptr);
  EXPECT_EQ(rc, 0);
  // Too narrow for the window's minimum, high enough for more than it.
  ASSERT_GT(minimum.width(), area.width());
  ASSERT_LT(minimum.height(), area.height());
  // The minimum is wider than the area, so the frame cannot be centred sideways: it starts at the
  // left edge and reaches past the right one.
  EXPECT_EQ(opened.left(), area.left());
  EXPECT_LT(opened.width(), kOpeningSize.width());
  EXPECT_GE(opened.top(), area.top());
  EXPECT_LE(opened.bottom(), area.bottom());
  // Sideways and upright are fitted separately; the height still gets its full size or all that
  // the area has.
  EXPECT_EQ(opened.height(), std::min(area.height(), kOpeningSize.height()));
  EXPECT_EQ(qApp->styleSheet(), QString::fromStdString(STYLE));
  qApp->setStyleSheet("");
}

// The window opens at 1400 x 860 where the screen's work area holds it
// with its frame, otherwise at the largest size that fits, never below its
// minimum; its frame centred in the area, or at the area's edge where the
// minimum is larger.
TEST(GuiWindow, OpensInsideTheScreensWorkArea) {
  const QSize minimum(1180, 450);
  // The order is left, top, right, bottom, so this frame adds 16 to the width and 39 to the
  // height.
  const QMargins none, framed(8, 31, 8, 8);
  const struct {
    const char* name;
    QRect area;
    QMargins frame;
    // The expected rectangle is the window without its frame. For the large framed screen the
    // outer size is 1416 x 899, centred at (1920 - 1416) / 2 = 252 and (1040 - 899) / 2 = 70;
    // adding the left and top margins gives 260 and 101.
    QRect client;
  } cases[] = {
      {"a large screen", {0, 0, 1920, 1040}, none, {260, 90, 1400, 860}},
      {"a large screen, framed", {0, 0, 1920, 1040}, framed, {260, 101, 1400, 860}},
      {"exactly the window", {0, 0, 1400, 860}, none, {0, 0, 1400, 860}},
      {"the window but not its frame", {0, 0, 1400, 860}, framed, {8, 31, 1384, 821}},
      {"1366x768 less the taskbar", {0, 0, 1366, 728}, none, {0, 0, 1366, 728}},
      {"1280x720 less the taskbar, framed", {0, 0, 1280, 680}, framed, {8, 31, 1264, 641}},
      {"a second screen, taskbar at the top", {1920, 40, 1600, 860}, none, {2020, 40, 1400, 860}},
      {"narrower than the minimum", {0, 0, 1100, 1200}, none, {0, 170, 1180, 860}},
      {"smaller than the minimum", {-1280, 0, 1024, 400}, none, {-1280, 0, 1180, 450}},
  };
  // Width and height are settled independently. In the 1100 x 1200 area the minimum of 1180 wins
  // and x stays at the edge, 0, while the height is the full 860 and y is (1200 - 860) / 2 = 170.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opening_geometry(kOpeningSize, minimum, c.area, c.frame), c.client);
  }

  test::WindowFixture f;
  f.make();
  MainWindow& w = *f.w;
  // The same rule on a real window, with numbers for one without a frame: 100 + (1920 - 1400) / 2
  // = 360 and 50 + (1040 - 860) / 2 = 140.
  const struct {
    QRect area;
    QRect client;
  } areas[] = {{{100, 50, 1920, 1040}, {360, 140, 1400, 860}},
               {{0, 0, 1280, 680}, {0, 0, 1280, 680}}};
  for (const auto& at : areas) {
    open_within(w, at.area);
    // Gives the window system time to deliver the new geometry before it is read.
    QTest::qWait(20);
    EXPECT_EQ(w.geometry(), at.client);
  }
}

// On the simulated PC the profile dialogs leave nothing of Qt's in the
// user's settings store (the registry on Windows): opened and cancelled,
// and opened again to save a profile and load it back, which works as
// before.
TEST(GuiWindow, TheSimulatedPcsFileDialogsLeaveNothingInQtsSettingsStore) {
  test::WindowFixture f;
  f.make();
  // Off Windows that store is a file, kept in the test's folder meanwhile.
  const QString home_store =
      QFileInfo(QSettings(QSettings::UserScope, u"QtProject"_s).fileName()).absolutePath();
  // home_store has to be read before this call, since afterwards the store's file name points into
  // the test's folder. The new path holds for QSettings objects made from here on.
  if (!IS_WIN)
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       qs(path_to_utf8(f.tmp.path())));
  // Qt's own file dialog keeps its state in the group FileDialog of this store, so the group's
  // presence tells that a dialog has written there.
  auto qt_store_has_dialogs = [] {
    return QSettings(QSettings::UserScope, u"QtProject"_s).childGroups().contains(u"FileDialog"_s);
  };
  // Removes what earlier use may have left, so that a group found at the end can only come from
  // this test.
  QSettings(QSettings::UserScope, u"QtProject"_s).remove(u"FileDialog"_s);
  ASSERT_FALSE(qt_store_has_dialogs());

  f.w->effects = system_effects(true);
  f.w->checked = {"t_priv"};
  const QString profile = qs(path_to_utf8(f.tmp.path() / "mine.json"));
  // As a user would: the folder, then the name typed or picked.
  auto choose = [&](const QString& name) {
    // The inner function runs after choose has returned, so it takes name by copy; f is held by
    // reference and outlives the script.
    return [&, name](QWidget* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      dialog->setDirectory(qs(path_to_utf8(f.tmp.path())));
      // This is the object name of the name field in Qt's own dialog. A native dialog has no such
      // child, and the next check would fail.
      auto* typed = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
      ASSERT_NE(typed, nullptr);
      typed->setText(name);
      // accept() is protected in QFileDialog but public in QDialog. Being virtual, the call
      // through the base still runs the file dialog's version.
      static_cast<QDialog*>(dialog)->accept();
    };
  };
  // Must exist before the first click, because it answers the dialogs that open during click().
  // The answers are used in order: cancel the save, cancel the load, save, load.
  test::DialogScript script({test::DialogScript::reject(), test::DialogScript::reject(),
                             choose(u"mine.json"_s), choose(u"mine.json"_s)});
  f.w->b_save->click();
  f.w->b_load->click();
  f.w->b_save->click();
  // Empties the selection, so that t_priv can only come back out of the loaded profile.
  f.w->checked.clear();
  f.w->b_load->click();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join(u" | "_s).toStdString();
  // Stops here on a wrong count, since the loop below indexes four entries.
  ASSERT_EQ(script.seen.size(), 4u);
  const QStringList titles = {u"Save profile"_s, u"Load profile"_s, u"Save profile"_s,
                              u"Load profile"_s};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(script.seen[i].cls, u"QFileDialog"_s);
    EXPECT_EQ(script.seen[i].title, titles[static_cast<qsizetype>(i)]);
  }
  EXPECT_EQ(f.w->checked, std::set<std::string>{"t_priv"});
  EXPECT_TRUE(f.log().contains(u"Saved 1 tweaks to "_s + QDir::fromNativeSeparators(profile)))
      << f.log().join(u"\n"_s).toStdString();
  // Looks while the redirected store is still in force, then puts the path back, and judges last.
  const bool written = qt_store_has_dialogs();
  if (!IS_WIN) QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home_store);
  EXPECT_FALSE(written);
}

// Only a start that names nothing for Qt to open is told there is no
// display: a Wayland session without X is a desktop too.
TEST(GuiWindow, ADisplayIsNamedByAnyOfItsVariablesOrAPlatformArgument) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::vector<std::string> argv;  // the program's own name first
    bool named;
  } cases[] = {
      {"nothing set", {}, {"VantrelPC"}, false},
      {"all set but empty", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
       {"VantrelPC"}, false},
      {"only Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, {"VantrelPC"}, true},
      {"only X", {{"DISPLAY", ":0"}}, {"VantrelPC"}, true},
      {"only a platform", {{"QT_QPA_PLATFORM", "offscreen"}}, {"VantrelPC"}, true},
      {"-platform argument", {}, {"VantrelPC", "-platform", "offscreen"}, true},
      {"--platform argument", {}, {"VantrelPC", "--platform", "offscreen"}, true},
      {"-platform as the program's own name", {}, {"-platform"}, false},
  };
  for (auto& c : cases) {
    // The loop variable is not const because the argument list needs writable char pointers; they
    // point into c.argv, which stays unchanged meanwhile.
    std::vector<char*> argv;
    for (auto& w : c.argv) argv.push_back(w.data());
    // Ends the list with a null pointer as main's argv does; the count passed on leaves it out.
    argv.push_back(nullptr);
    // A variable that is not set and one that is set but empty both come back as an empty string,
    // which is why the first two cases give the same answer.
    const auto env = [&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    // The first word is the program's name and does not count: "-platform" alone gives false,
    // while the same word after "VantrelPC" gives true.
    EXPECT_EQ(names_a_display(static_cast<int>(c.argv.size()), argv.data(), env), c.named)
        << c.what;
  }
}

TEST(GuiWindow, ExplorerRestartsAtOnceEvenDuringAJob) {
  test::WindowFixture f;
  f.make();
  // Holds the job open until the test lets go. Declared after f, so if an assertion ends the test
  // early the promise is destroyed first, which also opens the gate and lets the job end.
  std::promise<void> release;
  // Shared, because the job function must be copyable and a plain future can only be moved.
  auto gate = release.get_future().share();
  f.w->run_bg([gate](JobContext& c) { c.sink("job line"); gate.wait(); return 0; },
              [](std::optional<int>) {});
  // The line arrives from the job thread through a queued signal, so events must run until it is
  // there. Seeing it proves that the job has started and now waits at the gate.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.log().last() == "job line"; }, 5000));
  QTest::mouseClick(f.w->b_exp, Qt::LeftButton);
  // Read straight after the click with no waiting, so the restart cannot have been queued behind
  // the job.
  EXPECT_EQ(f.log().last(), "Explorer restarted");
  auto cmds = f.sim->commands_copy();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), "restart explorer"), cmds.end());
  // Must come before wait_idle, or the job would never end.
  release.set_value();
  ASSERT_TRUE(test::wait_idle(*f.w));
}

#ifndef _WIN32
TEST(GuiWindow, AFailedExplorerRestartIsLoggedAndChangesNothingElse) {
  // Off Windows a real PC's Explorer cannot be started, which gives the
  // failure without touching this machine.
  class RealLooking : public SimBackend {
   public:
    // Only this answer differs from the simulated PC; the status check still runs on simulated
    // data, but the window treats the PC as a real one.
    bool sim() const override { return false; }
  };
  test::TempDir tmp;
  MainWindow w(std::make_unique<Engine>(test::sample_tweaks(), std::make_unique<RealLooking>()),
               nullptr);
  ASSERT_TRUE(test::wait_idle(w));
  QCoreApplication::processEvents();
  QTest::mouseClick(w.b_exp, Qt::LeftButton);
  QStringList log = w.logbox->toPlainText().split('\n');
  EXPECT_EQ(log.last(), "ERROR: could not start explorer.exe: only possible on Windows");
  EXPECT_FALSE(w.logbox->toPlainText().contains("Explorer restarted"));
  EXPECT_TRUE(w.b_exp->isEnabled());
  EXPECT_FALSE(w.sysl->text().contains("SIMULATION"));
}
#endif

TEST(GuiTextFill, FillsKnownFactsAndKeepsTheRest) {
  MachineFacts m = simulated_facts();
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"{product} {display_version}", "Windows 11 24H2"},
      {"{ram_kb} KiB, admin {admin}", "33554432 KiB, admin True"},
      {"{current} {0DB7E03F-FC29-4DC6-9020-FF41B59E513A}", "{current} {0DB7E03F-FC29-4DC6-9020-FF41B59E513A}"},
      {"{{product}} and {{x}}", "{product} and {x}"},
      {"{ product} {Product}", "{ product} {Product}"},
      {"no fields", "no fields"},
  };
  // A known field is replaced (32 GB is 32 * 1048576 = 33554432 KiB), an unknown name stays with
  // its braces, and doubled braces become single ones. Names must match exactly, so a leading
  // blank or a capital letter makes a field unknown.
  for (const auto& c : cases) EXPECT_EQ(fmt(c.in, m), c.out) << c.in;
  // Unlike an unknown name, a malformed text throws: empty or numbered fields, a brace without its
  // partner, and a brace inside a field.
  for (const char* bad : {"{}", "{0}", "a } b", "ends {", "{open", "{a{b}"}) {
    EXPECT_THROW(fmt(bad, m), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace vantrel
