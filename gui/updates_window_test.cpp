// The window's update check and install over a stand-in update service: the
// quiet check after the first status check, the manual check, the question,
// the download with its progress, the installer start and the quit, and
// every way each of them can fail.
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gui/gui_test_support.h"
#include "gui/qt_text.h"
#include "testing/fault_backend.h"
#include "testing/silent_server.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::DialogScript;

const char* const kAsk =
    "\n\nDownload and install it now? Vantrel PC will close and reopen. Your undo history and "
    "settings are kept.";

// What the stand-in service was asked and what it answers.
struct FakeUpdates {
  std::function<std::optional<UpdateInfo>()> find = [] { return std::nullopt; };
  std::function<std::string(const UpdateInfo&, const DownloadProgress&)> download =
      [](const UpdateInfo&, const DownloadProgress&) { return std::string("/u/Updates/setup.exe"); };
  std::function<void(const std::string&)> start = [](const std::string&) {};
  std::atomic<int> finds{0}, downloads{0};
  std::vector<std::string> started;
  int quits = 0;

  void reset() {
    FakeUpdates fresh;
    find = fresh.find;
    download = fresh.download;
    start = fresh.start;
    finds = 0;
    downloads = 0;
    started.clear();
    quits = 0;
  }
};

class GuiUpdates : public ::testing::Test {
 protected:
  // A window over a PC that is not simulated, so the checks really run.
  void make() {
    auto fb = std::make_unique<test::FaultBackend>(test::sample_backend());
    fb->sim_answer = false;
    w = std::make_unique<MainWindow>(std::make_unique<Engine>(test::sample_tweaks(), std::move(fb)),
                                     nullptr);
    w->updates.find = [this] {
      ++fake.finds;
      return fake.find();
    };
    w->updates.download = [this](const UpdateInfo& i, const DownloadProgress& p) {
      ++fake.downloads;
      return fake.download(i, p);
    };
    w->updates.start_installer = [this](const std::string& path) {
      fake.started.push_back(path);
      fake.start(path);
    };
    w->updates.quit = [this] { ++fake.quits; };
  }
  // Waits for the status check, the quiet update check and what follows.
  void settle() {
    ASSERT_TRUE(test::wait_idle(*w));
    QTest::qWait(50);
    ASSERT_TRUE(test::wait_idle(*w));
  }
  void TearDown() override {
    if (w) {
      ASSERT_TRUE(test::wait_idle(*w));
    }
    w.reset();
  }
  QStringList log() const { return w->logbox->toPlainText().split(u'\n', Qt::SkipEmptyParts); }
  void manual_check() {
    w->b_upd->click();
    ASSERT_TRUE(test::wait_idle(*w));
  }
  static UpdateInfo release(std::string notes = "") {
    return UpdateInfo("9.9.9", "https://example.invalid/vantrelpc/VantrelPC-9.9.9.exe",
                      std::string(64, 'a'), 2621440, std::move(notes));
  }

  test::TempDir tmp;
  FakeUpdates fake;
  std::unique_ptr<MainWindow> w;
};

TEST_F(GuiUpdates, EveryFailureOfTheQuietCheckIsLoggedAsAFailureWithoutABox) {
  struct Case {
    std::function<std::optional<UpdateInfo>()> find;
    QString line;
  };
  const std::vector<Case> cases = {
      {[]() -> std::optional<UpdateInfo> { throw UpdateError("The update feed isn't valid JSON."); },
       u"Update check: The update feed isn't valid JSON."_s},
      {[]() -> std::optional<UpdateInfo> { throw std::runtime_error("disk on fire"); },
       u"Update check: disk on fire"_s},
      {[]() -> std::optional<UpdateInfo> { throw 7; }, u"Update check: unknown error"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    fake.find = c.find;
    DialogScript script({});
    make();
    settle();
    EXPECT_EQ(fake.finds, 1);
    EXPECT_TRUE(log().contains(c.line)) << log().join(u'\n').toStdString();
    EXPECT_FALSE(log().join(u'\n').contains(u"up to date"_s));
    EXPECT_TRUE(script.seen.empty());
    w.reset();
    fake.finds = 0;
  }
}

TEST_F(GuiUpdates, TheManualCheckShowsItsOutcomeInABoxAsWell) {
  make();
  settle();
  EXPECT_EQ(log().last(), "Vantrel PC 1.1.4 is up to date.");

  DialogScript script({DialogScript::click(u"OK"_s), DialogScript::click(u"OK"_s)});
  manual_check();
  fake.find = []() -> std::optional<UpdateInfo> {
    throw UpdateError("Can't reach the update server: timed out");
  };
  manual_check();
  ASSERT_EQ(script.seen.size(), 2u);
  EXPECT_EQ(script.seen[0].text, "Vantrel PC 1.1.4 is up to date.");
  EXPECT_EQ(script.seen[0].title, "Brindlecor Vantrel PC");
  EXPECT_EQ(script.seen[1].text, "Can't reach the update server: timed out");
  EXPECT_EQ(log().last(), "Update check: Can't reach the update server: timed out");
  EXPECT_TRUE(script.unexpected.isEmpty());
}

TEST_F(GuiUpdates, ADeclinedReleaseIsLoggedAndNothingIsFetched) {
  for (const std::string notes : {"", "Faster start."}) {
    SCOPED_TRACE(notes);
    fake.find = [notes] { return release(notes); };
    DialogScript script({DialogScript::click(u"No"_s)});
    make();
    settle();
    ASSERT_EQ(script.seen.size(), 1u);
    const QString whats_new = notes.empty() ? QString() : u"\n\nWhat's new: "_s + qs(notes);
    EXPECT_EQ(script.seen[0].text,
              u"Vantrel PC 9.9.9 is available (you have 1.1.4)."_s + whats_new + qs(kAsk));
    EXPECT_EQ(script.seen[0].buttons.size(), 2);
    EXPECT_EQ(log().last(), "Update 9.9.9 skipped for now.");
    EXPECT_EQ(fake.downloads, 0);
    w.reset();
  }
}

TEST_F(GuiUpdates, AnAcceptedReleaseDownloadsWithProgressStartsTheInstallerAndQuits) {
  QSemaphore reported, go_on;
  fake.find = [] { return release(); };
  fake.download = [&](const UpdateInfo& info, const DownloadProgress& p) {
    p(262144, info.size);
    reported.release();
    go_on.acquire();
    p(info.size, info.size);
    return std::string("/opt/VantrelPC/Updates/VantrelPC-9.9.9.exe");
  };
  DialogScript script({DialogScript::click(u"Yes"_s)});
  make();
  ASSERT_TRUE(QTest::qWaitFor([&] { return reported.available() > 0; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return w->prog->text() == u"0/2  Downloading Vantrel PC 9.9.9 (MB)"_s; }, 10000))
      << w->prog->text().toStdString();
  EXPECT_TRUE(w->busy());
  go_on.release();
  settle();
  EXPECT_EQ(log().last(),
            "Downloaded and verified VantrelPC-9.9.9.exe - starting the installer.");
  EXPECT_EQ(fake.started, (std::vector<std::string>{"/opt/VantrelPC/Updates/VantrelPC-9.9.9.exe"}));
  EXPECT_EQ(fake.quits, 1);
}

TEST_F(GuiUpdates, AFailedDownloadOrInstallerStartInstallsNothingAndSaysWhy) {
  struct Case {
    std::function<void()> arm;
    std::string why;
    size_t starts;
  };
  const std::vector<Case> cases = {
      {[this] {
         fake.download = [](const UpdateInfo&, const DownloadProgress&) -> std::string {
           throw UpdateError("The download is bigger than the signed size - stopped.");
         };
       },
       "The download is bigger than the signed size - stopped.", 0},
      {[this] {
         fake.download = [](const UpdateInfo&, const DownloadProgress&) -> std::string {
           throw std::runtime_error("No space left on device");
         };
       },
       "No space left on device", 0},
      {[this] {
         fake.start = [](const std::string&) { throw std::runtime_error("Access is denied."); };
       },
       "Access is denied.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fake.reset();
    fake.find = [] { return release(); };
    c.arm();
    DialogScript script({DialogScript::click(u"Yes"_s), DialogScript::click(u"OK"_s)});
    make();
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 10000));
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_EQ(script.seen[1].text, u"The update was not installed:\n"_s + qs(c.why));
    EXPECT_EQ(log().last(), u"Update failed: "_s + qs(c.why));
    EXPECT_EQ(fake.started.size(), c.starts);
    EXPECT_EQ(fake.quits, 0);
    w.reset();
  }
}

TEST(GuiUpdatesSim, TheSimulatedPcChecksNothing) {
  test::WindowFixture f;
  f.make(false);
  std::atomic<int> finds{0};
  f.w->updates.find = [&finds]() -> std::optional<UpdateInfo> {
    ++finds;
    return std::nullopt;
  };
  ASSERT_TRUE(test::wait_idle(*f.w));
  QTest::qWait(50);
  const int lines = f.log().size();
  DialogScript script({});
  f.w->b_upd->click();
  ASSERT_TRUE(test::wait_idle(*f.w));
  EXPECT_EQ(finds, 0);
  EXPECT_EQ(f.log().size(), lines + 1);
  EXPECT_EQ(f.log().last(), "Simulation: update check skipped.");
  EXPECT_TRUE(script.seen.empty());
}

// The window's own update service, not the stand-ins: each step reaches the
// maker's server that settings.json names (here one that takes the
// connection, then gives up) and the quit ends the event loop.
class GuiUpdatesWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp.data());
    std::ofstream(tmp.data() / "settings.json") << R"({"LicServer": ")" << base << R"("})";
  }
  // Waits (processing events) until the server holds a connection.
  bool asked() {
    return QTest::qWaitFor([&] { return server.connections() > 0; }, 20000);
  }

  test::TempDir tmp;
  test::SilentServer server;
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port());
};

TEST_F(GuiUpdatesWiring, TheQuietCheckAsksTheServerAndItsFailureIsToldAsOne) {
  auto fb = std::make_unique<test::FaultBackend>(test::sample_backend());
  fb->sim_answer = false;
  MainWindow w(std::make_unique<Engine>(test::sample_tweaks(), std::move(fb)), nullptr);
  ASSERT_TRUE(asked());
  server.drop_all();
  ASSERT_TRUE(test::wait_idle(w, 30000));
  const QString last = w.logbox->toPlainText().split(u'\n', Qt::SkipEmptyParts).last();
  EXPECT_TRUE(last.startsWith(u"Update check: Can't reach the update server: "_s))
      << last.toStdString();
}

TEST_F(GuiUpdatesWiring, TheDownloadAsksForTheSignedAddressAndQuitEndsTheLoop) {
  const UpdateService s = system_updates();
  const UpdateInfo info("9.9.9", base + "/vantrelpc/VantrelPC-9.9.9.exe", std::string(64, 'a'),
                        10);
  std::atomic<bool> failed{false};
  std::thread job([&] {
    try {
      s.download(info, {});
    } catch (const std::exception&) {
      failed = true;
    }
  });
  const bool got_there = asked();
  server.drop_all();
  job.join();
  EXPECT_TRUE(got_there);
  EXPECT_TRUE(failed);

  // A quit that does nothing would leave the loop to this guard.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  guard.start(10000);
  QTimer::singleShot(0, [&] { s.quit(); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
}

}  // namespace
}  // namespace vantrel
