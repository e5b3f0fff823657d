// The job runner: one job at a time, lines and progress on the window
// thread in order, the result after the busy state is cleared.
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "advisor/server.h"
#include "gui/advisor_dialog.h"
#include "gui/gui_test_support.h"
#include "testing/silent_server.h"

namespace vantrel {
namespace {

using test::DialogScript;
using ::testing::ElementsAre;

// Each test starts with the window's first status check over, so its own job is not refused.
// locked() holds the buttons a running job disables, free_buttons() those that stay usable
// meanwhile.
class GuiJobs : public ::testing::Test {
 protected:
  void SetUp() override { f.make(); }
  std::vector<QPushButton*> locked() const {
    auto& w = *f.w;
    return {w.b_preview, w.b_apply, w.b_undo, w.b_hist, w.b_rp, w.b_sp, w.b_refresh, w.b_load};
  }
  std::vector<QPushButton*> free_buttons() const {
    auto& w = *f.w;
    return {w.b_ai, w.b_exp, w.b_save, w.b_folder, w.b_upd};
  }
  bool idle_look() const {
    for (auto* b : locked()) {
      if (!b->isEnabled()) return false;
    }
    // The window is not shown in these tests, so isVisible() would be false in any case;
    // isHidden() tells whether the bar itself was hidden.
    return f.w->prog->isHidden();
  }
  test::WindowFixture f;
};

TEST_F(GuiJobs, AJobThatRaisesLogsTheErrorThenHandsNoneToAnIdleWindow) {
  bool called = false;
  bool idle_at_done = false;
  QStringList log_at_done;
  // The return type is spelled out because a lambda that only throws would deduce void, and the
  // callback expects an optional int.
  f.w->run_bg([](JobContext&) -> int { throw std::runtime_error("disk on fire"); },
              [&](std::optional<int> r) {
                called = true;
                EXPECT_FALSE(r.has_value());
                // Sampled inside the callback, since only there can it show that the busy state
                // and the pending job were cleared before the result was handed over.
                idle_at_done = idle_look() && !f.w->busy() && !f.w->_pending;
                log_at_done = f.log();
              });
  ASSERT_TRUE(test::wait_idle(*f.w));
  QCoreApplication::processEvents();
  EXPECT_TRUE(called);
  EXPECT_TRUE(idle_at_done);
  EXPECT_EQ(log_at_done.last(), "ERROR: disk on fire");
}

TEST_F(GuiJobs, AJobThatReturnsNothingIsNoError) {
  // Two layers keep the cases apart: the outer one stays empty if the job raised or the callback
  // never ran, while a job that returned nothing fills the outer and leaves the inner empty.
  std::optional<std::optional<int>> got;
  f.w->run_bg([](JobContext&) { return std::optional<int>(); },
              [&](std::optional<std::optional<int>> r) { got = r; });
  ASSERT_TRUE(test::wait_idle(*f.w));
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
  EXPECT_FALSE(f.w->logbox->toPlainText().contains("ERROR"));
}

TEST_F(GuiJobs, SinkLinesAndProgressArriveInOrderBeforeTheResult) {
  std::vector<std::string> order;
  f.w->run_bg(
      [](JobContext& c) {
        EXPECT_TRUE(static_cast<bool>(c.sink));
        for (int i = 0; i < 50; ++i) {
          c.progress(i, 50, "step " + std::to_string(i));
          c.sink("line " + std::to_string(i));
        }
        return 7;
      },
      [&](std::optional<int> r) {
        order.push_back("done " + std::to_string(r.value_or(-1)));
        order.push_back(f.w->prog->text().toStdString());
      });
  ASSERT_TRUE(test::wait_idle(*f.w));
  QStringList log = f.log();
  ASSERT_GE(log.size(), 50);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(log[log.size() - 50 + i], QString("line %1").arg(i));
  EXPECT_THAT(order, ElementsAre("done 7", "49/50  step 49"));
  EXPECT_EQ(f.w->prog->maximum(), 50);
  EXPECT_EQ(f.w->prog->value(), 49);
}

TEST_F(GuiJobs, WithTheSinkOffTheJobGetsNone) {
  // Starts as true so that a job that never ran fails the test as well.
  bool had_sink = true;
  f.w->run_bg([&](JobContext& c) { had_sink = static_cast<bool>(c.sink); return 0; },
              [](std::optional<int>) {}, false);
  ASSERT_TRUE(test::wait_idle(*f.w));
  EXPECT_FALSE(had_sink);
}

TEST_F(GuiJobs, ProgressTextIsShownLiterallyAndANilTotalStillMakesARange) {
  // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum becomes 1 while the
  // text keeps the given 0. QProgressBar normally replaces %p and %v in its format, which must not
  // happen to a job's own text.
  f.w->on_progress(3, 0, "100% of %p and %v");
  EXPECT_EQ(f.w->prog->minimum(), 0);
  EXPECT_EQ(f.w->prog->maximum(), 1);
  EXPECT_EQ(f.w->prog->text(), "3/0  100% of %p and %v");
}

TEST_F(GuiJobs, ABlockingJobShowsBusyRefusesASecondAndStaysUnharmed) {
  // Should an assertion end the test early, this promise is destroyed unset, which also wakes the
  // waiting job, so the fixture can still shut down.
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<bool> second_ran{false};
  bool first_done = false, second_done = false;
  f.w->on_progress(1, 2, "earlier job");  // a later job starts as a busy indicator again
  f.w->run_bg([gate](JobContext& c) { c.sink("waiting"); gate.wait(); return 1; },
              [&](std::optional<int> r) { first_done = r == 1; });
  EXPECT_TRUE(f.w->busy());
  for (auto* b : locked()) EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  for (auto* b : free_buttons()) EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
  EXPECT_FALSE(f.w->prog->isHidden());
  EXPECT_EQ(f.w->prog->maximum(), 0);
  EXPECT_EQ(f.w->prog->text(), "");

  // Made before the refused calls because each blocks in its message box until a step clicks OK.
  // One step is for the second job, the other for the status check.
  DialogScript script({DialogScript::click("OK"), DialogScript::click("OK")});
  f.w->run_bg([&](JobContext&) { second_ran = true; return 2; },
              [&](std::optional<int>) { second_done = true; });
  ASSERT_EQ(script.seen.size(), 1u);
  EXPECT_EQ(script.seen[0].cls, "QMessageBox");
  EXPECT_EQ(script.seen[0].title, "Brindlecor Vantrel PC");
  EXPECT_EQ(script.seen[0].text, "Still working on the last job.");
  EXPECT_TRUE(f.w->busy());

  // A status check asked for now logs its line and is refused the same way.
  auto before = f.w->status;
  f.w->refresh_status();
  EXPECT_EQ(script.seen.size(), 2u);
  EXPECT_EQ(f.log().last(), QString::fromUtf8("Checking the current state of every tweak…"));

  release.set_value();
  ASSERT_TRUE(test::wait_idle(*f.w));
  QCoreApplication::processEvents();
  EXPECT_TRUE(first_done);
  EXPECT_FALSE(second_ran);
  EXPECT_FALSE(second_done);
  EXPECT_EQ(f.w->status, before);
  EXPECT_TRUE(idle_look());
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected.isEmpty());
}

TEST_F(GuiJobs, ADoneCallbackMayStartTheNextJob) {
  int second = 0;
  f.w->run_bg([](JobContext&) { return 1; },
              [&](std::optional<int>) {
                f.w->run_bg([](JobContext&) { return 2; },
                            [&](std::optional<int> r) { second = r.value_or(0); });
              });
  // Waits for the value rather than for idle, because the window is idle between the two jobs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return second != 0; }, 10000));
  EXPECT_EQ(second, 2);
}

TEST(GuiJobsClose, ClosingDuringAJobWaitsForItAndDropsItsResult) {
  test::WindowFixture f;
  f.make();
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<bool> finished{false};
  bool done = false;
  f.w->show();
  f.w->run_bg(
      [gate, &finished](JobContext& c) {
        gate.wait();
        for (int i = 0; i < 20; ++i) c.sink("late line");
        finished = true;
        return 1;
      },
      [&](std::optional<int>) { done = true; });
  f.w->close();
  // The reset below blocks this thread until the job ends, so another thread has to open the gate;
  // the delay lets the reset begin first.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    release.set_value();
  });
  f.w.reset();
  releaser.join();
  EXPECT_TRUE(finished);
  // Delivers whatever the job left queued, so a result that was not dropped would show up here.
  QCoreApplication::processEvents();
  EXPECT_FALSE(done);
}

TEST(GuiJobsClose, ClosingDuringTheAdvisorsRequestGivesItUpAtOnce) {
  test::WindowFixture f;
  f.make();
  // The maker's server, as settings.json names it, takes the request and
  // never answers; the advisor would wait 300 s for it.
  test::SilentServer server;
  // The temporary stream is closed at the end of this statement, so the settings are on disk
  // before the client is made.
  std::ofstream(f.tmp.data() / "settings.json")
      << R"({"LicServer": "https://127.0.0.1:)" << server.port() << R"("})";
  f.w->client = std::make_shared<ChatClient>(ServerClient{});
  f.w->show();
  {
    AdvisorDialog d(f.w.get());
    d.b_scan->click();
    ASSERT_TRUE(test::wait_idle(*f.w));
    d.b_ai->click();
    // The window must close in the middle of a request, so the test goes on only once the server
    // has a connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections() > 0; }, 20000));
    ASSERT_TRUE(f.w->busy());
    d.reject();
  }
  // A server that gives up after 30 s ends the wait of a request that is
  // not abandoned, so that fault fails below rather than by the time-out.
  std::promise<void> ended;
  std::thread gives_up([&server, done = ended.get_future()] {
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) server.drop_all();
  });
  f.w->close();
  const auto t0 = std::chrono::steady_clock::now();
  f.w.reset();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
  // Set before the join, or the helper thread would sit out the rest of its 30 s. A reset that
  // waited for the server would take close to those 30 s, far above the limit of 5.
  ended.set_value();
  gives_up.join();
  EXPECT_LT(took.count(), 5) << "the window waited for the request";
}

}  // namespace
}  // namespace vantrel
