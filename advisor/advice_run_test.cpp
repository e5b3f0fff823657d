#include "advisor/advice_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "advisor/test_tweaks.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

using test::tweak;

struct FailingClient {
  std::string message;
  // The const ai_chat with this signature is what lets a plain struct be passed as a ChatClient.
  std::string ai_chat(const Json&, double) const { throw ServerError(message); }
};
struct FixedClient {
  std::string reply;
  std::string ai_chat(const Json&, double) const { return reply; }
};

class AdviceRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using test::not_applied;
    Tweak applied = tweak("tel_svc");  // no action: reads "N/A", so no candidate
    engine = test::engine_of({applied, not_applied("game_dvr_off", "safe"),
                              not_applied("hags_on", "moderate"),
                              not_applied("svc_spooler", "moderate"),
                              not_applied("x_hypervisor_off", "expert"),
                              not_applied("mem_compress_off", "moderate")});
  }
  std::vector<std::string> run(const ChatClient& c) {
    std::vector<std::string> lines;
    EXPECT_EQ(advise(*engine, c, [&](const std::string& l) { lines.push_back(l); }), 0);
    return lines;
  }
  test::TempDir tmp;
  std::unique_ptr<Engine> engine;
};

TEST_F(AdviceRunTest, DemoAnswerOnTheSimulatedPc) {
  auto lines = run(DemoClient());
  // Nine fact lines, the summary, five picks, the line of ignored ids and the apply line make 17.
  ASSERT_EQ(lines.size(), 9u + 1 + 5 + 1 + 1);
  EXPECT_EQ(lines[0].rfind("  Demo Simulated desktop (desktop) ", 0), 0u);
  EXPECT_EQ(lines[8], "  Software found: pc games, meetings, development");
  EXPECT_EQ(lines[9],
            "\nDesktop with plenty of RAM, an SSD and a gaming GPU. Focus on privacy, gaming "
            "latency and removing background extras. No printer, so the Print Spooler can go.");
  EXPECT_EQ(lines[10],
            "  game_dvr_off                 safe      Steam is installed; background recording "
            "costs FPS.");
  // The columns before the reason take 41 characters: 2 blanks, the id padded to 28, a blank, the
  // tier padded to 9 and another blank.
  EXPECT_EQ(lines[11].substr(0, 41), "  hags_on                      moderate  ");
  EXPECT_EQ(lines[14].substr(0, 41), "  x_hypervisor_off             expert    ");
  EXPECT_EQ(lines[15], "Ignored (not real tweaks / already applied): tel_svc, made_up_tweak");
  EXPECT_EQ(lines[16],
            "\nApply with:  --ids game_dvr_off,hags_on,svc_spooler,mem_compress_off --apply");
}

TEST_F(AdviceRunTest, ChatErrorsFallBackToTheRules) {
  auto lines = run(FailingClient{"Can't reach https://x: timed out"});
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[9],
            "Zephyl Chat couldn't be reached (Can't reach https://x: timed out). Using built-in "
            "rules.");
  // The notice takes index 9, so the summary of the rules moves to 10 and their first pick to 11.
  EXPECT_EQ(lines[10].rfind("\nDesktop with 32 GB RAM, gaming software. These picks", 0), 0u);
  EXPECT_EQ(lines[11].rfind("  svc_spooler  ", 0), 0u);

  EXPECT_EQ(run(FailingClient{""})[9], "Zephyl Chat couldn't be reached (). Using built-in rules.");
  // The error text is cleared before printing: "\r" and "\n" become one blank each, so a message
  // cannot start a line of its own.
  EXPECT_EQ(run(FailingClient{"line\r\nforged"})[9],
            "Zephyl Chat couldn't be reached (line  forged). Using built-in rules.");
  // A reply that holds no usable answer falls back the same way.
  EXPECT_EQ(run(FixedClient{"sorry, no JSON today"})[9],
            "Zephyl Chat couldn't be reached (no JSON in reply). Using built-in rules.");
}

TEST_F(AdviceRunTest, NoPickOrOnlyExpertPicksStillEndWithTheApplyLine) {
  // A reply without "picks" is a valid answer, not an error, so no fallback notice appears and the
  // summary stays at index 9.
  auto none = run(FixedClient{R"({"summary": "Nothing to do."})"});
  EXPECT_EQ(none[9], "\nNothing to do.");
  EXPECT_EQ(none.back(), "\nApply with:  --ids  --apply");
  auto expert = run(FixedClient{R"({"summary": "s", "picks": [{"id": "x_hypervisor_off"}]})"});
  EXPECT_EQ(expert.back(), "\nApply with:  --ids  --apply");
  // The pick has no "why", so its line ends with the blanks of the tier column.
  EXPECT_EQ(expert[10], "  x_hypervisor_off             expert    ");
}

}  // namespace
}  // namespace vantrel
