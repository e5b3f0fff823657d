// The dry run and the apply as a user drives them: refusals, the expert and
// one-way confirmations in order, the question, the outcome box with its
// restart offer, and the re-check that follows every run.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <filesystem>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "gui/dialogs.h"
#include "gui/gui_test_support.h"
#include "sysaccess/system_info.h"
#include "testing/fault_backend.h"
#include "testing/sim_state.h"
#include "tweakactions/registry_actions.h"

namespace vantrel {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogScript;
using Step = DialogScript::Step;

constexpr const char* kKey = R"(HKCU\Software\VantrelTest)";

// Applied means that the DWORD value called name under kKey is 1, so a test can make a tweak count
// as already set by writing 1 there first.
std::shared_ptr<Action> reg_value(const std::string& name) {
  return std::make_shared<Reg>(kKey, name, RegInput(1), "DWORD");
}

// Fails every apply with "boom <n>".
class Boom : public Action {
 public:
  // n ends up in the error text, which lets a test match a failure to its tweak. With reversible
  // false, a tweak holding this action is listed among the one-way changes.
  explicit Boom(int n, bool reversible = true) : n_(n), reversible_(reversible) {}
  bool reversible() const override { return reversible_; }
  // Never reported as applied, so a run cannot skip the tweak as already set and gets as far as
  // apply.
  Check check(Backend&, const MachineFacts&) const override { return Check::NotApplied; }
  Record backup(Backend&, const MachineFacts&) const override { return Json::object(); }
  void apply(Backend&, const MachineFacts&, Record&) const override {
    throw BackendError("boom " + std::to_string(n_));
  }
  void revert(Backend&, const MachineFacts&, const Record&) const override {}
  std::string describe() const override { return "Boom"; }

 private:
  int n_;
  bool reversible_;
};

// Leaves the run's undo session file unwritable from here on: its ".tmp"
// twin becomes a folder.
class BlockSessionFile : public Boom {
 public:
  BlockSessionFile() : Boom(0) {}
  // Takes the .json file in the undo folder whose path sorts last as the current run's, which
  // relies on names that sort by age. It needs at least one such file to be there; in the test
  // r_first is applied earlier in the same run.
  void apply(Backend& b, const MachineFacts&, Record&) const override {
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir(b.sim()) / "undo")) {
      if (entry.path().extension() == ".json" && entry.path() > newest) newest = entry.path();
    }
    std::filesystem::path tmp = newest;
    tmp += ".tmp";
    // With a folder at that path a file of the same name cannot be opened for writing, and so the
    // next save through it fails.
    std::filesystem::create_directory(tmp);
    // The tweak fails as well. That alone would be counted and rolled back like any Boom; it is
    // the blocked save that stops the run.
    throw BackendError("disk said no");
  }
};

// id doubles as the name of the registry value, so tweaks with different ids write different
// values. reboot picks the restart advice or offer in the outcome box.
Tweak reg_tweak(const std::string& id, const std::string& reboot, const std::string& name = "") {
  return Tweak{.id = id,
               .cat = "misc",
               .name = name.empty() ? "Tweak " + id : name,
               .desc = "About " + id + ".",
               .actions = {reg_value(id)},
               .reboot = reboot};
}

// Hands both the tweaks and the backend over to a new window without a chat client. A test that
// wants the backend later has to keep a raw pointer or reference from before the call.
void make_over(test::WindowFixture& f, std::vector<Tweak> tweaks,
               std::unique_ptr<Backend> b = std::make_unique<SimBackend>()) {
  f.w = std::make_unique<MainWindow>(std::make_unique<Engine>(std::move(tweaks), std::move(b)),
                                     nullptr);
  // Waits for the window's first status check, so that the status map is filled and no job is
  // running when the test goes on. A failed ASSERT leaves just this helper, not the test.
  ASSERT_TRUE(test::wait_idle(*f.w));
}

// A step for a ConfirmDialog: records its item list, then ticks and goes on,
// or cancels.
Step confirm(QStringList& items, bool go_on = true) {
  // items is held by reference and must outlive the script. Each dialog appends one entry, so
  // comparing with a one-entry list also shows that it came up once.
  return [&items, go_on](QWidget* d) {
    auto* c = qobject_cast<ConfirmDialog*>(d);
    // An unexpected dialog is noted and closed rather than left open, so the test fails on its
    // list instead of hanging.
    if (c == nullptr) {
      items << u"not a ConfirmDialog"_s;
      static_cast<QDialog*>(d)->reject();
      return;
    }
    items << c->findChild<QTextEdit*>()->toPlainText();
    if (!go_on) {
      c->reject();
      return;
    }
    // The tick comes first: click() does nothing on a button that is disabled until the box is
    // ticked.
    c->tick->setChecked(true);
    c->ok->click();
  };
}

TEST(GuiApply, NothingTickedIsRefusedByBothCommands) {
  test::WindowFixture f;
  f.make();
  for (QPushButton* b : {f.w->b_preview, f.w->b_apply}) {
    // The script must exist before the click, because the box opens and is answered inside it;
    // seen is already filled when click() returns.
    DialogScript script({DialogScript::click(u"OK"_s)});
    b->click();
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(script.seen[0].cls, "QMessageBox");
    EXPECT_EQ(script.seen[0].title, "Brindlecor Vantrel PC");
    EXPECT_EQ(script.seen[0].text, "Tick some tweaks first.");
    EXPECT_TRUE(script.unexpected.isEmpty());
  }
  EXPECT_FALSE(f.w->busy());
}

// The engine's facts say what the system line says: no administrator rights.
TEST(GuiApply, WithoutAdministratorRightsApplyIsRefusedAndTheDryRunStillWorks) {
  test::WindowFixture f;
  // The engine is given its facts here, so it takes admin as false whatever account runs the test.
  MachineFacts facts = simulated_facts();
  facts.admin = false;
  auto sim = test::sample_backend();
  // Taken before the move; the engine owns the backend from then on, and the pointer holds as long
  // as the window.
  f.sim = sim.get();
  f.w = std::make_unique<MainWindow>(
      std::make_unique<Engine>(test::sample_tweaks(), std::move(sim), Clock{}, facts), nullptr);
  ASSERT_TRUE(test::wait_idle(*f.w));
  EXPECT_TRUE(f.w->sysl->text().contains(u"NOT administrator - changes will fail"_s));
  const auto registry = test::pc_state(*f.sim);
  const QStringList log = f.log();
  f.w->checked = {"t_mod", "t_ph"};

  {
    // The step reads the icon itself while the box is open. The inner block ends this script
    // before the next one is set up.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    DialogScript refused({[&](QWidget* d) {
      if (auto* box = qobject_cast<QMessageBox*>(d)) icon = box->icon();
      DialogScript::click(u"OK"_s)(d);
    }});
    f.w->b_apply->click();
    ASSERT_EQ(refused.seen.size(), 1u);
    EXPECT_EQ(refused.seen[0].cls, "QMessageBox");
    EXPECT_EQ(refused.seen[0].title, "Brindlecor Vantrel PC");
    EXPECT_EQ(refused.seen[0].text, "Run Vantrel PC as Administrator to make changes.");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_TRUE(refused.unexpected.isEmpty()) << refused.unexpected.join(u"; "_s).toStdString();
  }
  // No question, no job, nothing changed or recorded.
  EXPECT_FALSE(f.w->busy());
  EXPECT_EQ(f.log(), log);
  EXPECT_EQ(test::pc_state(*f.sim), registry);
  EXPECT_TRUE(f.w->engine->sessions().empty());

  DialogScript preview({DialogScript::reject()});
  f.w->b_preview->click();
  ASSERT_EQ(preview.seen.size(), 1u);
  EXPECT_EQ(preview.seen[0].title, "Dry run - 2 tweaks (nothing has been changed)");
}

TEST(GuiApply, ThePreviewFillsTheCatalogPartAndShowsTheValueAsItIs) {
  test::WindowFixture f;
  f.make();
  // The PC's own value holds braces, which no template filling may read.
  f.sim->reg_set(R"(HKCU\Control Panel\Desktop)", "MenuShowDelay", std::string("{oops"), REG_SZ_T);
  // The set sorts these as t_10, t_mod, t_ph, t_priv, but the lines below start with t_priv: the
  // dry run does not follow the order of the ids.
  f.w->checked = {"t_priv", "t_mod", "t_ph", "t_10"};
  const auto status_before = f.w->status;
  const int lines_before = f.log().size();
  QString text;
  DialogScript script({[&](QWidget* d) {
    text = d->findChild<QPlainTextEdit*>()->toPlainText();
    static_cast<QDialog*>(d)->reject();
  }});
  f.w->b_preview->click();
  ASSERT_EQ(script.seen.size(), 1u);
  EXPECT_EQ(script.seen[0].cls, "vantrel::TextDialog");
  // t_10 does not fit this PC, so it is not counted.
  EXPECT_EQ(script.seen[0].title, "Dry run - 3 tweaks (nothing has been changed)");
  const QStringList got = text.split(u'\n');
  // A tweak already in effect gets its heading only; the two that will be applied are each
  // followed by a line with the value as it is now. That makes 1 + 2 + 2 = 5 lines.
  EXPECT_EQ(got.value(0), "[SKIP (already applied)] Turn off telemetry  (safe, reboot: none)");
  EXPECT_EQ(got.value(1), "[WILL APPLY] Open menus at once  (moderate, reboot: explorer)");
  EXPECT_TRUE(got.value(2).startsWith(u"      - "_s)) << got.value(2).toStdString();
  EXPECT_TRUE(got.value(2).endsWith(u"   now: {oops"_s)) << got.value(2).toStdString();
  // {display_version} is filled from the PC's facts, while {nokey}, which names nothing known, is
  // left as written.
  EXPECT_EQ(got.value(3), "[WILL APPLY] Stay on 24H2 {nokey}  (safe, reboot: none)");
  EXPECT_TRUE(got.value(4).contains(u"33554432"_s)) << got.value(4).toStdString();
  EXPECT_TRUE(got.value(4).endsWith(u"   now: (not set)"_s)) << got.value(4).toStdString();
  EXPECT_EQ(got.size(), 5);
  // Nothing else follows a dry run.
  EXPECT_EQ(f.log().size(), lines_before);
  EXPECT_EQ(f.w->status, status_before);
  EXPECT_FALSE(f.w->busy());
  EXPECT_EQ(f.sim->reg_get(R"(HKCU\Control Panel\Desktop)", "MenuShowDelay")->data,
            RegData(std::string("{oops")));
}

TEST(GuiApply, EveryCatalogTweakPreviewsOnTheSimulatedPc) {
  test::TempDir tmp;
  auto w = std::make_unique<MainWindow>(
      std::make_unique<Engine>(TWEAKS(), std::make_unique<SimBackend>()), nullptr);
  ASSERT_TRUE(test::wait_idle(*w, 60000));
  for (const Tweak* t : w->engine->tweaks) w->checked.insert(t->id);
  QString title;
  DialogScript script({[&](QWidget* d) {
    title = d->windowTitle();
    static_cast<QDialog*>(d)->reject();
  }});
  w->b_preview->click();
  // The title counts the tweaks that fit the PC, so this also demands that the whole catalog fits
  // the simulated one.
  EXPECT_EQ(title, u"Dry run - "_s + QString::number(w->engine->tweaks.size()) +
                       u" tweaks (nothing has been changed)"_s);
  EXPECT_FALSE(w->logbox->toPlainText().contains(u"ERROR"_s))
      << w->logbox->toPlainText().toStdString();
}

TEST(GuiApply, ConfirmationsComeInOrderAndADeclineEndsSilently) {
  struct Case {
    const char* name;
    int declined_at;  // 0 expert, 1 one-way, 2 the question
  };
  for (const Case& c : {Case{"expert", 0}, Case{"one-way", 1}, Case{"question", 2}}) {
    SCOPED_TRACE(c.name);
    test::WindowFixture f;
    f.make();
    // One expert tweak (t_exp), two one-way ones (t_cmd and t_job) and t_mod, which needs no
    // confirmation of its own.
    f.w->checked = {"t_exp", "t_job", "t_cmd", "t_mod"};
    const QStringList log_before = f.log();
    QStringList expert, one_way;
    // There is one step for each dialog up to the declined one. With declined_at 1 that is two:
    // the expert dialog is accepted, the one-way dialog cancelled, and the question must not
    // appear.
    std::vector<Step> steps = {confirm(expert, c.declined_at != 0)};
    if (c.declined_at >= 1) steps.push_back(confirm(one_way, c.declined_at != 1));
    if (c.declined_at >= 2) steps.push_back(DialogScript::click(u"No"_s));
    DialogScript script(steps);
    f.w->b_apply->click();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join(u"; "_s).toStdString();
    ASSERT_EQ(script.seen.size(), steps.size());
    EXPECT_EQ(script.seen[0].title, "Expert tweaks - read before continuing");
    EXPECT_EQ(expert, QStringList{u"Lower the UAC prompt\nLowers security."_s});
    if (c.declined_at >= 1) {
      EXPECT_EQ(script.seen[1].title, "One-way changes");
      EXPECT_EQ(one_way, QStringList{u"Reset the network stack\nStarts from clean settings.\n"
                                     "Empty temp folders\nDeletes temporary files."_s});
    }
    if (c.declined_at >= 2) {
      EXPECT_EQ(script.seen[2].text, "Apply 4 tweaks now?");
      EXPECT_EQ(script.seen[2].buttons, (QStringList{u"Yes"_s, u"No"_s}));
    }
    EXPECT_FALSE(f.w->busy());
    EXPECT_EQ(f.log(), log_before);
  }
}

TEST(GuiApply, TheConfirmationTextsAndATweakThatIsBothExpertAndOneWay) {
  test::WindowFixture f;
  // Expert by its tier and one-way by its action, two separate conditions that it meets together.
  Tweak both{.id = "x_both",
             .cat = "expert",
             .name = "Both ways",
             .desc = "Deep change.",
             .actions = {std::make_shared<Boom>(1, false)},
             .tier = "expert"};
  make_over(f, {reg_tweak("x_plain", "none"), both});
  f.w->checked = {"x_both", "x_plain"};
  QStringList expert, one_way;
  QString intro1, tick1, intro2, tick2;
  // Reads the texts and leaves the dialog open. A wrong dialog is passed over here, since confirm
  // records it.
  auto texts = [](QString& intro, QString& tick) {
    return [&intro, &tick](QWidget* d) {
      auto* c = qobject_cast<ConfirmDialog*>(d);
      if (c == nullptr) return;
      intro = c->findChild<QLabel*>()->text();
      tick = c->tick->text();
    };
  };
  // a has to come first, because b closes the dialog. Both are captured by copy, as the step runs
  // after this lambda has returned.
  auto both_steps = [](Step a, Step b) {
    return [a, b](QWidget* d) {
      a(d);
      b(d);
    };
  };
  DialogScript script({both_steps(texts(intro1, tick1), confirm(expert)),
                       both_steps(texts(intro2, tick2), confirm(one_way)),
                       DialogScript::click(u"No"_s)});
  f.w->b_apply->click();
  EXPECT_TRUE(script.unexpected.isEmpty());
  EXPECT_EQ(expert, QStringList{u"Both ways\nDeep change."_s});
  EXPECT_EQ(one_way, QStringList{u"Both ways\nDeep change."_s});
  EXPECT_EQ(intro1,
            "These lower the PC's security or can stop parts of Windows working. They are backed "
            "up and can be undone, but the PC is exposed while they're on.");
  EXPECT_EQ(tick1, "I understand the risks of these Expert tweaks");
  EXPECT_EQ(intro2,
            "Vantrel PC can't undo these. Removed apps can be reinstalled from the Microsoft "
            "Store.");
  EXPECT_EQ(tick2, "I understand these can't be undone here");
  ASSERT_EQ(script.seen.size(), 3u);
  EXPECT_EQ(script.seen[2].text, "Apply 2 tweaks now?");
}

TEST(GuiApply, TheOutcomeBoxOffersTheRestartTheTweaksNeed) {
  struct Case {
    const char* name;
    std::set<std::string> ticked;
    QString text;
    QStringList buttons;
    QString click;
    // How many of ticked are changed; the rest are already set, which is how the expected log line
    // gets its second number.
    int applied;
  };
  // r_done is marked for a reboot too, but it is skipped, and skipped tweaks ask for nothing: next
  // to r_exp only the Explorer offer appears. When r_reboot and r_exp are both applied, the reboot
  // wins. A sign-out is only advice and has no button.
  const std::vector<Case> cases = {
      {"already set",
       {"r_done"},
       u"0 applied, 1 were already set, 0 failed."_s,
       {u"OK"_s},
       u"OK"_s,
       0},
      {"logoff",
       {"r_none", "r_logoff"},
       u"2 applied, 0 were already set, 0 failed.\n\nSign out and back in to finish."_s,
       {u"OK"_s},
       u"OK"_s,
       2},
      {"explorer",
       {"r_exp", "r_done"},
       u"1 applied, 1 were already set, 0 failed."_s,
       {u"Restart Explorer now"_s, u"Later"_s},
       u"Restart Explorer now"_s,
       1},
      {"explorer later",
       {"r_exp"},
       u"1 applied, 0 were already set, 0 failed."_s,
       {u"Restart Explorer now"_s, u"Later"_s},
       u"Later"_s,
       1},
      {"reboot on the simulated PC",
       {"r_reboot", "r_exp"},
       u"2 applied, 0 were already set, 0 failed.\n\nRestart the PC to finish."_s,
       {u"Restart PC now"_s, u"Later"_s},
       u"Restart PC now"_s,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WindowFixture f;
    auto sim = std::make_unique<SimBackend>();
    SimBackend* pc = sim.get();
    // Written before the window is made, so that its first check already finds r_done in effect.
    pc->reg_set(kKey, "r_done", std::uint64_t{1}, REG_DWORD_T);
    make_over(f,
              {reg_tweak("r_none", "none"), reg_tweak("r_exp", "explorer"),
               reg_tweak("r_logoff", "logoff"), reg_tweak("r_reboot", "reboot"),
               reg_tweak("r_done", "reboot")},
              std::move(sim));
    int restarts = 0;
    // Replaces the real restart with a counter; it must still be 0 at the end, even where "Restart
    // PC now" is clicked.
    f.w->effects.restart_pc = [&](Backend&) { ++restarts; };
    f.w->checked = c.ticked;
    QString bar_at_box;
    const Step answer = DialogScript::click(c.click);
    DialogScript script({DialogScript::click(u"Yes"_s), [&](QWidget* d) {
                           // Read while the box is open, before the re-check that follows gets a
                           // chance to change the bar.
                           bar_at_box = f.w->prog->text();
                           answer(d);
                         }});
    f.w->b_apply->click();
    // The apply runs as a job, so click() returns before the outcome box exists. When that has
    // been answered, wait_idle covers the re-check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
    ASSERT_TRUE(test::wait_idle(*f.w));
    EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join(u"; "_s).toStdString();
    ASSERT_EQ(script.seen.size(), 2u);
    // Tweaks already in effect are counted too; they come back as skipped.
    EXPECT_EQ(script.seen[0].text,
              u"Apply "_s + QString::number(c.ticked.size()) + u" tweaks now?"_s);
    EXPECT_EQ(script.seen[1].cls, "QMessageBox");
    EXPECT_EQ(script.seen[1].title, "Brindlecor Vantrel PC");
    EXPECT_EQ(script.seen[1].text, c.text);
    EXPECT_EQ(script.seen[1].buttons, c.buttons);

    const QStringList log = f.log();
    const QString done = u"Done: "_s + QString::number(c.applied) + u" applied, "_s +
                         QString::number(c.ticked.size() - c.applied) +
                         u" already set, 0 failed. Undo log saved."_s;
    const auto at = log.indexOf(done);
    ASSERT_GE(at, 0) << log.join(u"\n"_s).toStdString();
    // The engine's lines came first; the re-check follows the box.
    EXPECT_TRUE(log[at - 1].contains(u"OK    "_s) || log[at - 1].contains(u"skip  "_s));
    EXPECT_EQ(log.mid(at + 1).indexOf(u"Checking the current state of every tweak…"_s), 0);
    for (const auto& id : c.ticked) EXPECT_EQ(f.w->status.at(id), "Applied") << id;
    EXPECT_EQ(f.w->checked, c.ticked);
    EXPECT_EQ(bar_at_box, QString::number(c.ticked.size()) + u"/"_s +
                              QString::number(c.ticked.size()) + u"  done"_s);

    const auto cmds = pc->commands_copy();
    const bool explorer = std::count(cmds.begin(), cmds.end(), "restart explorer") == 1;
    EXPECT_EQ(explorer, c.click == u"Restart Explorer now"_s);
    EXPECT_EQ(restarts, 0);  // never on the simulated PC
    // No restore point on the simulated PC, though the box is ticked.
    EXPECT_TRUE(f.w->rp->isChecked());
    for (const auto& cmd : cmds) EXPECT_EQ(cmd.rfind("restore point", 0), std::string::npos);
  }
}

TEST(GuiApply, OnARealPcRestartPcNowRestartsItAndLaterDoesNot) {
  for (const bool now : {true, false}) {
    SCOPED_TRACE(now);
    test::WindowFixture f;
    auto fb = std::make_unique<test::FaultBackend>(std::make_unique<SimBackend>());
    // The backend now says it is no simulation, which sends the window down the path for a real
    // PC, while the changes still land in the SimBackend inside.
    fb->sim_answer = false;
    make_over(f, {reg_tweak("r_reboot", "reboot")}, std::move(fb));
    std::vector<bool> seen_sim;
    f.w->effects.restart_pc = [&](Backend& b) { seen_sim.push_back(b.sim()); };
    // On a backend that is not simulated the ticked box would bring a restore point into the run.
    f.w->rp->setChecked(false);
    f.w->checked = {"r_reboot"};
    DialogScript script({DialogScript::click(u"Yes"_s),
                         DialogScript::click(now ? u"Restart PC now"_s : u"Later"_s)});
    f.w->b_apply->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
    ASSERT_TRUE(test::wait_idle(*f.w));
    EXPECT_TRUE(script.unexpected.isEmpty());
    EXPECT_EQ(seen_sim, now ? std::vector<bool>{false} : std::vector<bool>{});
    EXPECT_EQ(f.w->status.at("r_reboot"), "Applied");
  }
}

// The window's own restart, not a stand-in: what the PC is told to do.
TEST(GuiApply, RestartPcNowAsksThePcForARestartInFiveSeconds) {
  test::WindowFixture f;
  auto fb = std::make_unique<test::FaultBackend>(std::make_unique<SimBackend>());
  fb->sim_answer = false;
  // The reference is to the SimBackend itself, which stays where it is when the unique_ptr around
  // it is moved.
  auto& pc = static_cast<SimBackend&>(fb->inner_ref());
  make_over(f, {reg_tweak("r_reboot", "reboot")}, std::move(fb));
  f.w->rp->setChecked(false);
  f.w->checked = {"r_reboot"};
  DialogScript script({DialogScript::click(u"Yes"_s), DialogScript::click(u"Restart PC now"_s)});
  f.w->b_apply->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
  ASSERT_TRUE(test::wait_idle(*f.w));
  EXPECT_TRUE(script.unexpected.isEmpty());
  // The full list of commands is compared, so the run must send nothing else, such as a restore
  // point or an Explorer restart.
  EXPECT_EQ(pc.commands_copy(), std::vector<std::string>{"shutdown /r /t 5"});
}

TEST(GuiApply, AFailedExplorerRestartIsLoggedAndTheStatusesAreStillChecked) {
  test::WindowFixture f;
  auto fb = std::make_unique<test::FaultBackend>(std::make_unique<SimBackend>());
  fb->sim_answer = false;
  // Kept so that the fault can be set after the window has been built, when the engine owns the
  // backend.
  test::FaultBackend* pc = fb.get();
  make_over(f, {reg_tweak("r_exp", "explorer")}, std::move(fb));
  f.w->rp->setChecked(false);
  f.w->checked = {"r_exp"};
  // The restart's first step is ending Explorer through the backend.
  pc->fail_nth("run", 1, "taskkill is gone");
  DialogScript script(
      {DialogScript::click(u"Yes"_s), DialogScript::click(u"Restart Explorer now"_s)});
  f.w->b_apply->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
  ASSERT_TRUE(test::wait_idle(*f.w));
  EXPECT_TRUE(script.unexpected.isEmpty());
  const QStringList log = f.log();
  const auto at = log.indexOf(u"ERROR: taskkill is gone"_s);
  ASSERT_GE(at, 0) << log.join(u"\n"_s).toStdString();
  // The error ends only the restart; the check still starts on the next line.
  EXPECT_EQ(log.value(at + 1), "Checking the current state of every tweak…");
  EXPECT_EQ(f.w->status.at("r_exp"), "Applied");
}

TEST(GuiApply, FifteenFailuresListTheFirstTwelve) {
  test::WindowFixture f;
  std::vector<Tweak> tweaks;
  for (int i = 1; i <= 15; ++i) {
    // 100 + i gives ids of equal length, b101 to b115, so that they sort as the numbers do; a
    // plain b2 would come after b10.
    tweaks.push_back(Tweak{.id = "b" + std::to_string(100 + i),
                           .cat = "misc",
                           .name = "Broken " + std::to_string(i),
                           .desc = "x",
                           .actions = {std::make_shared<Boom>(i)},
                           .reboot = "reboot"});
  }
  make_over(f, std::move(tweaks));
  for (const Tweak* t : f.w->engine->tweaks) f.w->checked.insert(t->id);
  DialogScript script({DialogScript::click(u"Yes"_s), DialogScript::click(u"OK"_s)});
  f.w->b_apply->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
  ASSERT_TRUE(test::wait_idle(*f.w));
  ASSERT_EQ(script.seen.size(), 2u);
  EXPECT_EQ(script.seen[0].text, "Apply 15 tweaks now?");
  QString want = u"0 applied, 0 were already set, 15 failed.\n\nFailed (rolled back):"_s;
  // Fifteen fail but the box names twelve; the other three appear in the count alone.
  for (int i = 1; i <= 12; ++i) {
    want += u"\n• Broken "_s + QString::number(i) + u": boom "_s + QString::number(i);
  }
  // Nothing applied needs a restart, so there is no advice and no offer.
  EXPECT_EQ(script.seen[1].text, want);
  EXPECT_EQ(script.seen[1].buttons, QStringList{u"OK"_s});
  EXPECT_TRUE(f.log().contains(u"Done: 0 applied, 0 already set, 15 failed. Undo log saved."_s));
}

TEST(GuiApply, ARunThatStopsHalfWayIsToldAndTheStatusesAreCheckedAgain) {
  test::WindowFixture f;
  // The order matters: r_first has to be applied before the blocker stops the run.
  make_over(f, {reg_tweak("r_first", "none", "First"),
                Tweak{.id = "r_block",
                      .cat = "misc",
                      .name = "Blocker",
                      .desc = "x",
                      .actions = {std::make_shared<BlockSessionFile>()}}});
  // Checked up front, so that "Applied" at the end can only come from a check made after the run
  // began.
  ASSERT_EQ(f.w->status.at("r_first"), "Not applied");
  f.w->checked = {"r_first", "r_block"};
  DialogScript script({DialogScript::click(u"Yes"_s), DialogScript::click(u"OK"_s)});
  f.w->b_apply->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
  ASSERT_TRUE(test::wait_idle(*f.w));
  EXPECT_TRUE(script.unexpected.isEmpty());
  ASSERT_EQ(script.seen.size(), 2u);
  EXPECT_EQ(script.seen[1].title, "Brindlecor Vantrel PC");
  EXPECT_TRUE(script.seen[1].text.startsWith(u"The apply run stopped: "_s))
      << script.seen[1].text.toStdString();
  const QStringList log = f.log();
  const auto err = std::find_if(log.begin(), log.end(),
                                [](const QString& l) { return l.startsWith(u"ERROR: "_s); });
  ASSERT_NE(err, log.end());
  // "The apply run stopped: " is 23 characters and "ERROR: " is 7, so what is compared is the bare
  // reason, the same in box and log.
  EXPECT_EQ(script.seen[1].text.mid(23), err->mid(7));
  EXPECT_FALSE(std::any_of(log.begin(), log.end(),
                           [](const QString& l) { return l.startsWith(u"Done: "_s); }));
  // The first tweak did change the PC, and the table says so.
  EXPECT_EQ(log.last().left(15), "Status checked:");
  EXPECT_EQ(f.w->status.at("r_first"), "Applied");
  // Its undo record was written before the run stopped.
  for (const auto& entry : std::filesystem::directory_iterator(f.tmp.data() / "undo")) {
    // Takes the blocking folder away so that saves in the undo folder work again. remove() deletes
    // a folder only when it is empty, as this one is.
    if (entry.is_directory()) std::filesystem::remove(entry.path());
  }
  EXPECT_EQ(f.w->engine->undo_tweaks({"r_first"}), 1);
}

}  // namespace
}  // namespace vantrel
