/*
 * Checks the advisor from choosing candidates to parsing replies, without a network. The shared
 * fixture pairs an engine with a hand-written status map, so a test can change what counts as a
 * candidate by passing another map. Requests are compared as exact text. Replies are written as
 * JSON by hand or dumped from a Json, then run through parse_reply. The last test joins both
 * halves through ask_ai with a client that records what it was sent. The tests of rules_advice are
 * not among these.
 */
#include "advisor/advisor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "advisor/loose_json.h"
#include "advisor/test_tweaks.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

using test::tweak;

// Four tweaks pass candidates(). The others each have one reason to be left out: a status of
// "Applied", "N/A" or "Action", being a one-time job, the "apps" category, no status at all, or
// another Windows version.
class AdvisorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tweak once = tweak("job_clean");
    once.oneshot = true;
    Tweak win10 = tweak("only_ten");
    // The status map calls this tweak "Not applied", so nothing but the engine's own choice of
    // fitting tweaks can keep it out.
    win10.os = "10";
    engine = test::engine_of({tweak("a_safe", "safe", "privacy"),
                              tweak("b_mod", "moderate", "perf"),
                              tweak("c_exp", "expert", "expert"),
                              tweak("d_applied"),
                              tweak("e_na"),
                              tweak("f_action"),
                              once,
                              tweak("app_x", "safe", "apps"),
                              tweak("g_unknown", "safe", "gaming"),
                              tweak("h_nostatus"),
                              win10});
    status = {{"a_safe", "Not applied"}, {"b_mod", "Not applied"}, {"c_exp", "Not applied"},
              {"d_applied", "Applied"},  {"e_na", "N/A"},          {"f_action", "Action"},
              {"job_clean", "Not applied"}, {"app_x", "Not applied"},
              {"g_unknown", "Unknown"},  {"only_ten", "Not applied"}};
  }
  test::TempDir tmp;
  std::unique_ptr<Engine> engine;
  StatusMap status;
};

TEST_F(AdvisorTest, CandidatesKeepOnlyTweaksTheChatMaySuggest) {
  std::vector<std::string> ids;
  for (const Tweak* t : candidates(*engine, status)) ids.push_back(t->id);
  // ElementsAre also checks the order, which must be the engine's and not that of the status map.
  EXPECT_THAT(ids, ::testing::ElementsAre("a_safe", "b_mod", "c_exp", "g_unknown"));
  EXPECT_TRUE(candidates(*engine, {}).empty());
}

TEST_F(AdvisorTest, GoldenRequest) {
  Json facts = Json::object();
  facts["windows"] = "Windows 11 Pro 24H2";
  facts["build"] = 26100;
  facts["cpu"] = "Intel\xC2\xAE Core\xE2\x84\xA2 i7 \xF0\x9F\x98\x80";
  facts["gpus"] = Json::array({"RTX"});
  facts["displays_hz"] = Json::array();
  facts["disks"] = Json::array({Json::parse(R"({"media":"SSD","size_gb":1000})")});
  facts["uptime_days"] = 3.2;
  // A whole fraction must keep its ".0", while the integer 26100 above stays without a point.
  facts["ram_free_gb"] = 12.0;
  facts["secure_boot"] = nullptr;
  facts["software"] = Json::object();
  facts["quote"] = "a \"b\"\t\\";
  Json msgs = build_messages(facts, *engine, status);
  ASSERT_EQ(msgs.size(), 2u);
  // Compared as dumped text, so the order of the members counts too: "role" comes before
  // "content".
  EXPECT_EQ(dump_json(msgs[0]), dump_json(Json::parse(
      std::string(R"({"role":"system","content":)") + Json(SYSTEM_PROMPT).dump() + "}")));
  EXPECT_EQ(msgs[1]["role"], "user");
  const std::string expected =
      "PC facts (JSON):\n"
      "{\n"
      "\"windows\": \"Windows 11 Pro 24H2\",\n"
      "\"build\": 26100,\n"
      "\"cpu\": \"Intel\\u00ae Core\\u2122 i7 \\ud83d\\ude00\",\n"
      "\"gpus\": [\n"
      "\"RTX\"\n"
      "],\n"
      "\"displays_hz\": [],\n"
      "\"disks\": [\n"
      "{\n"
      "\"media\": \"SSD\",\n"
      "\"size_gb\": 1000\n"
      "}\n"
      "],\n"
      "\"uptime_days\": 3.2,\n"
      "\"ram_free_gb\": 12.0,\n"
      "\"secure_boot\": null,\n"
      "\"software\": {},\n"
      "\"quote\": \"a \\\"b\\\"\\t\\\\\"\n"
      "}\n"
      "\n"
      "Tweaks not applied yet (id | level S/M/X | category | name):\n"
      "a_safe | S | Privacy & Telemetry | Name of a_safe\n"
      "b_mod | M | Performance & Memory | Name of b_mod\n"
      "c_exp | X | Expert: Lower Security | Name of c_exp\n"
      "g_unknown | S | Gaming & Graphics | Name of g_unknown";
  EXPECT_EQ(msgs[1]["content"], expected);

  // Without candidates the heading of the list is still sent, and the text ends with its line
  // break.
  Json none = build_messages(Json::object(), *engine, {});
  EXPECT_EQ(none[1]["content"],
            "PC facts (JSON):\n{}\n\nTweaks not applied yet (id | level S/M/X | category | "
            "name):\n");
}

TEST_F(AdvisorTest, LargeWholeFractionsInTheRequestKeepTheirPoint) {
  Json facts = Json::object();
  facts["system_size_gb"] = 1e15;
  // These two stand on either side of the switch to exponent form: the first is the largest double
  // below 1e16 and is written in full, the second as 1e+16.
  facts["displays_hz"] = Json::array({9999999999999998.0, 1e16});
  const std::string content = build_messages(facts, *engine, status)[1]["content"];
  EXPECT_EQ(content.rfind("PC facts (JSON):\n{\n\"system_size_gb\": 1000000000000000.0,\n"
                          "\"displays_hz\": [\n9999999999999998.0,\n1e+16\n]\n}\n\n", 0),
            0u)
      << content;
}

TEST_F(AdvisorTest, SystemPromptHasItsFourteenLines) {
  std::string p = SYSTEM_PROMPT;
  // Fourteen lines have thirteen breaks between them, and the last line ends without one.
  EXPECT_EQ(std::count(p.begin(), p.end(), '\n'), 13);
  EXPECT_NE(p.back(), '\n');
  EXPECT_NE(p.find("\n\nRules:\n"), std::string::npos);
  EXPECT_NE(p.find("refers to this PC.\n\nAnswer with ONLY"), std::string::npos);
}

// Braces are counted inside texts as well. The balanced pair in "uses {braces} fine" leaves the
// depth right, a lone "}" ends the object early so that the JSON reader throws, and a lone "{"
// keeps the depth above 0 until the text runs out.
TEST(ExtractJson, Table) {
  struct Case {
    std::string text;
    std::string result;  // JSON, or "!" + the error text's start
  };
  const std::vector<Case> cases = {
      {R"({"a": 1})", R"({"a":1})"},
      {"Here you go:\n```json\n{\"a\": {\"b\": 2}}\n```\nHope it helps! }", R"({"a":{"b":2}})"},
      {"```JSON\n{\"a\": 1}```", R"({"a":1})"},
      {"no braces at all", "!no JSON in reply"},
      {"", "!no JSON in reply"},
      {R"({"a": {"b": 1})", "!JSON in reply is cut off"},
      {R"({"why": "uses {braces} fine"})", R"({"why":"uses {braces} fine"})"},
      {R"({"why": "lone } closes early", "x": 1})", "![json.exception.parse_error"},
      {R"({"why": "lone { never closes"})", "!JSON in reply is cut off"},
  };
  for (const auto& c : cases) {
    // A dumped object starts with "{", so the "!" mark cannot be mistaken for a result.
    if (c.result[0] == '!') {
      try {
        _extract_json(c.text);
        // Without this line a call that throws nothing would pass unnoticed.
        ADD_FAILURE() << "no error for " << c.text;
      } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.result.substr(1), 0), 0u) << e.what();
      }
    } else {
      EXPECT_EQ(dump_json(_extract_json(c.text)), c.result) << c.text;
    }
  }
}

std::vector<std::string> ids_of(const Advice& a) {
  std::vector<std::string> out;
  for (const auto& p : a.picks) out.push_back(p.id);
  return out;
}

TEST_F(AdvisorTest, ParseReplyTable) {
  const std::string bare =
      R"({"summary": " Gaming desktop. ", "picks": [{"id": " b_mod ", "why": "Fits."},
          {"id": "d_applied", "why": "x"}, {"id": "b_mod", "why": "again"}, {"id": "nope"},
          {"id": "d_applied"}, {"id": "c_exp", "why": "Risky: lowers security."}, {"why": "?"},
          {"id": ""}, {"id": 7}]})";
  Advice a = parse_reply(bare, *engine, status);
  EXPECT_EQ(a.source, "ai");
  EXPECT_EQ(a.summary, "Gaming desktop.");
  // " b_mod " is stripped before the lookup, and the later "b_mod" is a repeat, so the first
  // reason, "Fits.", stays.
  EXPECT_THAT(ids_of(a), ::testing::ElementsAre("b_mod", "c_exp"));
  EXPECT_EQ(a.picks[0].why, "Fits.");
  EXPECT_EQ(a.picks[0].tier, "moderate");
  EXPECT_EQ(a.picks[0].name, "Name of b_mod");
  EXPECT_EQ(a.picks[1].tier, "expert");
  // The second "d_applied" is dropped as a repeat. The pick without an id counts as "", which
  // makes the explicit "" after it a repeat too, and the number 7 is read as the text "7".
  EXPECT_THAT(a.rejected, ::testing::ElementsAre("d_applied", "nope", "", "7"));

  // Fences and prose around the object give the same advice.
  Advice b = parse_reply("Sure! Here:\n```json\n" + bare + "\n```\nThat's all.", *engine, status);
  EXPECT_EQ(ids_of(b), ids_of(a));
  EXPECT_EQ(b.rejected, a.rejected);

  // Nothing is a candidate before the first status check.
  Advice c = parse_reply(bare, *engine, {});
  EXPECT_TRUE(c.picks.empty());
  // With an empty map the ids accepted above are rejected as well, in the order of their first
  // appearance.
  EXPECT_THAT(c.rejected, ::testing::ElementsAre("b_mod", "d_applied", "nope", "c_exp", "", "7"));

  // None of these values is an error: a chat that suggests nothing has still answered.
  for (const char* empty : {R"({"summary": "s"})", R"({"summary": "s", "picks": null})",
                            R"({"summary": "s", "picks": []})", R"({"picks": 0})"}) {
    Advice e = parse_reply(empty, *engine, status);
    EXPECT_TRUE(e.picks.empty() && e.rejected.empty()) << empty;
  }
  EXPECT_EQ(parse_reply(R"({"picks": []})", *engine, status).summary, "");
  EXPECT_EQ(parse_reply(R"({"summary": 12})", *engine, status).summary, "12");

  // The third reply starts with a valid pick. The plain text after it still makes the whole reply
  // fail, so no partial advice comes back.
  for (const char* bad : {R"({"picks": "a_safe"})", R"({"picks": {"id": "a_safe"}})",
                          R"({"picks": [{"id": "a_safe"}, "b_mod"]})"}) {
    EXPECT_THROW(parse_reply(bad, *engine, status), std::runtime_error) << bad;
  }
}

TEST_F(AdvisorTest, ParseReplyCutsByCharactersAndClearsControls) {
  std::string summary;
  // Each "é" is two bytes, so the cut at 600 characters must leave 1200 bytes. A cut by bytes
  // would leave 300 characters.
  for (int i = 0; i < 700; ++i) summary += "\xC3\xA9";
  std::string why(300, 'w');
  Json reply = Json::object();
  reply["summary"] = "  " + summary + "\n";
  reply["picks"] = Json::array({Json::object({{"id", "a_safe"}, {"why", why}}),
                                Json::object({{"id", "g_unknown"}, {"why", "a\x1b[31mred\r\nb\tc\rd"}}),
                                Json::object({{"id", std::string(500, 'z') + "\x1b"}})});
  Advice a = parse_reply(reply.dump(), *engine, status);
  EXPECT_EQ(a.summary, summary.substr(0, 1200));
  EXPECT_EQ(a.picks[0].why, std::string(240, 'w'));
  // Line breaks and tabs stay, other controls become blanks.
  EXPECT_EQ(a.picks[1].why, "a [31mred\r\nb\tc d");
  EXPECT_EQ(parse_reply(R"({"summary": " Desktop.\nFocus:\tgames\u001b[2J\r\n"})", *engine, status)
                .summary,
            "Desktop.\nFocus:\tgames [2J");
  ASSERT_EQ(a.rejected.size(), 1u);
  // The control character stands behind 500 letters, so the cut at 64 has already removed it.
  EXPECT_EQ(a.rejected[0], std::string(MAX_REJECTED_ID, 'z'));
}

TEST_F(AdvisorTest, DeeplyNestedRepliesAreRefused) {
  // A nested value before a further member: the reader would copy it once
  // per level.
  const std::string deep = std::string(500000, '[') + std::string(500000, ']');
  // The nesting is placed once in a member that has another one after it and once inside the list
  // of picks. Both must end in an exception and not in exhausted memory or stack.
  for (const std::string& reply :
       {R"({"summary": )" + deep + R"(, "picks": []})", R"({"picks": [)" + deep + "]}"}) {
    try {
      parse_reply(reply, *engine, status);
      ADD_FAILURE();
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("nesting deeper than"), std::string::npos) << e.what();
    }
  }
  // Brackets inside texts are no nesting.
  Advice a = parse_reply(R"({"summary": ")" + deep + R"(", "picks": [{"id": "a_safe"}]})",
                         *engine, status);
  EXPECT_EQ(a.picks.size(), 1u);
}

// "early_bad" follows t3 and does not count towards the cap, so the fortieth accepted pick is t39.
// Reading stops there: "late_bad" is not listed as rejected, and the text after it, which would
// otherwise throw, is not reached.
TEST(ParseReplyCap, FortyPicksAndNothingAfter) {
  test::TempDir tmp;
  std::vector<Tweak> tweaks;
  StatusMap status;
  Json picks = Json::array();
  for (int i = 0; i < 45; ++i) {
    std::string id = "t" + std::to_string(i);
    tweaks.push_back(tweak(id));
    status[id] = "Not applied";
    picks.push_back(Json::object({{"id", id}, {"why", "r"}}));
    if (i == 3) picks.push_back(Json::object({{"id", "early_bad"}}));
  }
  picks.push_back(Json::object({{"id", "late_bad"}}));
  picks.push_back("not even an object");
  auto engine = test::engine_of(tweaks);
  Advice a = parse_reply(Json::object({{"summary", "s"}, {"picks", picks}}).dump(), *engine, status);
  ASSERT_EQ(a.picks.size(), MAX_PICKS);
  EXPECT_EQ(a.picks.back().id, "t39");
  EXPECT_THAT(a.rejected, ::testing::ElementsAre("early_bad"));
}

// Keeps the messages it is given and answers with a fixed reply, or throws when the reply is "!".
// The list is held by a shared pointer, so the test can read it whichever copy of the client was
// called, and the const ai_chat can still add to it.
class RecordingClient {
 public:
  explicit RecordingClient(std::string reply, std::shared_ptr<std::vector<Json>> seen)
      : reply_(std::move(reply)), seen_(std::move(seen)) {}
  std::string ai_chat(const Json& m, double timeout) const {
    seen_->push_back(m);
    EXPECT_EQ(timeout, 300);
    if (reply_ == "!") throw ServerError("relay down");
    return reply_;
  }

 private:
  std::string reply_;
  std::shared_ptr<std::vector<Json>> seen_;
};

TEST_F(AdvisorTest, AskAiSendsTheMessagesAndParsesTheReply) {
  auto seen = std::make_shared<std::vector<Json>>();
  Json facts = Json::object({{"ram_gb", 32}});
  Advice a = ask_ai(RecordingClient(R"({"summary":"ok","picks":[{"id":"a_safe","why":"w"}]})", seen),
                    facts, *engine, status);
  ASSERT_EQ(seen->size(), 1u);
  EXPECT_EQ((*seen)[0], build_messages(facts, *engine, status));
  EXPECT_THAT(ids_of(a), ::testing::ElementsAre("a_safe"));

  // The error must arrive with its own type and text, since ask_ai leaves the fallback to its
  // caller.
  try {
    ask_ai(RecordingClient("!", seen), facts, *engine, status);
    ADD_FAILURE();
  } catch (const ServerError& e) {
    EXPECT_STREQ(e.what(), "relay down");
  }

  Advice demo = ask_ai(DemoClient(), facts, *engine, status);
  // The tweaks of the demo reply do not exist in this engine, so its ids end up in the rejected
  // list in reply order.
  EXPECT_EQ(demo.rejected.back(), "made_up_tweak");
  EXPECT_EQ(demo.summary.rfind("Desktop with plenty of RAM", 0), 0u);
}

}  // namespace
}  // namespace vantrel
