// Session files as edited by hand: every shape of an item and of the session
// id still reads, each face gets what it has always shown, and what undo
// would act on is told apart from what the command line lists as undone.
#include "engine/session_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

SessionFile listed(const std::string& text) {
  auto s = SessionFile::listed("session_x.json", text);
  if (!s) throw std::runtime_error("not listed: " + text);
  return std::move(*s);
}

TEST(SessionFileReading, OddItemsKeepWhatEachFaceShows) {
  struct Case {
    std::string item;
    std::optional<std::string> id, name;
    bool reverted;
  } cases[] = {
      {R"({"id": "a", "name": "A", "reverted": true})", "a", "A", true},
      {R"({"id": "a", "name": "A", "reverted": false})", "a", "A", false},
      {R"({"id": "a"})", "a", std::nullopt, false},
      // A flag of another type is no mark: undo would still revert the item,
      // so every listing counts it as not undone.
      {R"({"id": "a", "reverted": 1})", "a", std::nullopt, false},
      {R"({"id": "a", "reverted": "yes"})", "a", std::nullopt, false},
      {R"({"id": "a", "reverted": [0]})", "a", std::nullopt, false},
      {R"({"id": "a", "reverted": 0})", "a", std::nullopt, false},
      {R"({"id": "a", "reverted": ""})", "a", std::nullopt, false},
      {R"({"id": "a", "reverted": []})", "a", std::nullopt, false},
      {R"({"id": "a", "reverted": null})", "a", std::nullopt, false},
      {R"({"id": 5, "name": ["x"]})", std::nullopt, std::nullopt, false},
      {R"("a")", std::nullopt, std::nullopt, false},
      {R"(null)", std::nullopt, std::nullopt, false},
  };
  std::string items;
  for (const auto& c : cases) items += std::string(items.empty() ? "" : ",") + c.item;
  const SessionFile s = listed(R"({"session": "1", "items": [)" + items + "]}");
  ASSERT_EQ(s.items().size(), std::size(cases));
  std::size_t active = 0;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const SessionItem& got = s.items()[k];
    EXPECT_EQ(got.id, cases[k].id) << cases[k].item;
    EXPECT_EQ(got.name, cases[k].name) << cases[k].item;
    EXPECT_EQ(got.reverted, cases[k].reverted) << cases[k].item;
    active += !cases[k].reverted;
  }
  EXPECT_EQ(s.active_count(), active);
  // Undo by id looks for the ids undo would act on: the flagged ones too.
  EXPECT_EQ(s.active_ids(), std::vector<std::string>{"a"});
}

// A listing keeps what it shows and drops the rest of the document, so a
// folder of large files is not held in memory at once; undo keeps it whole.
TEST(SessionFileReading, AListingKeepsOnlyWhatItShows) {
  const std::string text =
      R"({"session": "s", "items": [{"id": "a", "name": "A", "backups": [{"path": "x"}]}, )"
      R"({"id": "b", "reverted": true, "backups": []}], "machine": "PC"})";
  const SessionFile l = listed(text);
  EXPECT_TRUE(l.record().is_null());
  EXPECT_EQ(l.id(), "s");
  ASSERT_EQ(l.items().size(), 2u);
  EXPECT_EQ(l.items()[0].name, "A");
  EXPECT_TRUE(l.items()[1].reverted);
  EXPECT_EQ(l.active_ids(), std::vector<std::string>{"a"});
  EXPECT_EQ(SessionFile::for_undo("session_x.json", text).record(), Json::parse(text));
}

TEST(SessionFileReading, SessionIdAndItemsOfAnyShape) {
  struct Case {
    std::string record;
    std::optional<std::string> id, as_written;
    std::size_t items;
  } cases[] = {
      {R"({"session": "20260101_000000", "items": [{}]})", "20260101_000000", "20260101_000000",
       1},
      {R"({"session": 20260101, "items": "not a list"})", std::nullopt, "20260101", 0},
      {R"({"session": null})", std::nullopt, "null", 0},
      {R"({})", std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const SessionFile s = listed(c.record);
    EXPECT_EQ(s.id(), c.id) << c.record;
    EXPECT_EQ(s.id_as_written(), c.as_written) << c.record;
    EXPECT_EQ(s.items().size(), c.items) << c.record;
  }
  for (std::string bad : {"", "{oops", "[]", "7", R"("session")"}) {
    EXPECT_FALSE(SessionFile::listed("session_x.json", bad)) << bad;
  }
  // Without a list of items there is nothing undo could look for.
  EXPECT_THROW(listed(R"({"items": 3})").active_ids(), std::runtime_error);
}

}  // namespace
}  // namespace vantrel
