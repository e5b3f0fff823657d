#include "sysaccess/text_util.h"

#include <cstdint>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vantrel {
namespace {

TEST(ValidUtf8, BadBytesBecomeOneReplacementEach) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80", "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"J\xFCrgen", "J" + r + "rgen"},                  // a Latin-1 name
      {"\xC0\xAF", r + r},                              // overlong
      {"\xE0\x80\xAF", r + r + r},                      // overlong, three bytes
      {"\xED\xA0\x80", r + r + r},                      // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},              // beyond U+10FFFF
      {"ab\xE2\x82", "ab" + r + r},                     // cut short at the end
      {"\xE2\x82x", r + r + "x"},                       // cut short by a plain byte
      {"\x80\xBF", r + r},                              // lone continuation bytes
  };
  for (const auto& c : cases) {
    std::string got = valid_utf8(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    // What comes out is always writable as JSON.
    EXPECT_NO_THROW(nlohmann::json(got).dump(-1, ' ', true)) << c.in;
  }
}

// What an outside text may hold to move the cursor, clear the console,
// forge a log line or turn a line around, and what is left of it.
TEST(Printable, ControlsBreaksAndTurnsBecomeBlanks) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80 \xEF\xBF\xBD",
       "caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80 " + r},
      {"\x1B[2J\x1B[Hid", " [2J [Hid"},                                 // ESC: clear, home
      {"a\r\n12:00:00  OK    forged", "a  12:00:00  OK    forged"},     // CR LF
      {std::string("a\nb\rc\td\x0B\x0C") + '\0' + "e", "a b c d   e"},  // the other C0
      {"x\x7Fy\xC2\x85z\xC2\x9Bm", "x y z m"},                          // DEL, NEL, CSI
      {"last read: '\xFF'", "last read: '" + r + "'"},                  // broken UTF-8
      {"\xC0\x8A", r + r},                                              // an overlong line feed
      {"x\u2028y\u2029z", "x y z"},                                     // U+2028, U+2029
      {"\u202Eexe.txt", " exe.txt"},                                    // U+202E
      {"\u2066a\u2069", " a "},                                         // U+2066 .. U+2069
      {"\u200B\u202F\u2060", "\u200B\u202F\u2060"},                     // no breaks
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.in), c.out) << c.in;
    EXPECT_EQ(printable(c.out), c.out) << c.in;
  }
}

// Every character the cleaning blanks, each range to both its ends, and the
// invisible characters beside them that belong to names and stay as they
// are.
TEST(Printable, BlanksEachControlSeparatorAndDirectionCharacterAndNoOther) {
  struct Range {
    char32_t lo, hi;
  };
  const Range blanked[] = {
      {0x00, 0x1F},      // C0
      {0x7F, 0x9F},      // DEL, C1
      {0x061C, 0x061C},  // Arabic letter mark
      {0x200E, 0x200F},  // left-to-right and right-to-left marks
      {0x2028, 0x2029},  // line and paragraph separators
      {0x202A, 0x202E},  // embeddings, pop, overrides
      {0x2066, 0x2069},  // isolates
  };
  auto framed = [](char32_t cp) {
    std::string s = "a";
    encode_utf8(cp, s);
    return s + "b";
  };
  for (const Range& r : blanked) {
    for (char32_t cp = r.lo; cp <= r.hi; ++cp) {
      EXPECT_EQ(printable(framed(cp)), "a b") << "U+" << std::hex << std::uint32_t{cp};
      // The shape-keeping form keeps only the line feed and the tab.
      if (cp != '\n' && cp != '\t') {
        EXPECT_EQ(printable_text(framed(cp)), "a b") << "U+" << std::hex << std::uint32_t{cp};
      }
    }
  }
  // No-break spaces, the soft hyphen, the joiners, the zero-width space, the
  // byte order mark, and the neighbours of each blanked range.
  const char32_t kept[] = {0x20,   0x7E,   0xA0,   0xAD,   0x061B, 0x061D, 0x200B, 0x200C,
                           0x200D, 0x2010, 0x2027, 0x202F, 0x2060, 0x2065, 0x206A, 0xFEFF};
  for (char32_t cp : kept) {
    EXPECT_EQ(printable(framed(cp)), framed(cp)) << "U+" << std::hex << std::uint32_t{cp};
    EXPECT_EQ(printable_text(framed(cp)), framed(cp)) << "U+" << std::hex << std::uint32_t{cp};
  }
}

TEST(Printable, LinesSplitAtLineFeedsOnly) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(printable_lines(""), Lines{""});
  EXPECT_EQ(printable_lines("one"), Lines{"one"});
  EXPECT_EQ(printable_lines("line one\nline two\n"), (Lines{"line one", "line two", ""}));
  EXPECT_EQ(printable_lines("a\r\nb\r\r\n\n"), (Lines{"a", "b ", "", ""}));
  EXPECT_EQ(printable_lines("x\rforged\xE2\x80\xA8y\x1B[2J\xFF"),
            Lines{"x forged y [2J\xEF\xBF\xBD"});
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(Printable, ReplacesControlsAndBrokenBytes) {
  EXPECT_EQ(printable("a\x1b[2Jb\r\nc\x7f" "d\xC2\x9B" "e"), "a [2Jb  c d e");
  EXPECT_EQ(printable("ok \xFF!"), "ok \xEF\xBF\xBD!");
  EXPECT_EQ(valid_utf8("a\xC0\xAF" "b\xED\xA0\x80"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(valid_utf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

TEST(PrintableText, KeepsLineBreaksAndTabsOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Quota used up.\nTry tomorrow.", "Quota used up.\nTry tomorrow."},
      {"a\tb\r\nc\n\n", "a\tb\r\nc\n\n"},
      // A carriage return on its own would overwrite the line it ends.
      {"ok\rforged", "ok forged"},
      {"end\r", "end "},
      {"a\x1b[2Jb\x7f" "c\xC2\x85" "d\xC2\x9B" "e\x0B" "f\x0C" "g", "a [2Jb c d e f g"},
      {"\xFF\n", "\xEF\xBF\xBD\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_text(c.in), c.out) << c.in;
}

// The simulated PC's new power schemes and the key backups' file names both
// come from here: the undo checks want the 8-4-4-4-12 form, and a name must
// not meet one made before.
TEST(RandomUuid, VersionFourInItsTextForm) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = random_uuid();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

TEST(PackageMatches, StarsLetterCaseAndTheWholeName) {
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  } const cases[] = {
      {"*CandyCrush*", "king.com.CandyCrushSaga", true},
      {"microsoft.bingnews", "Microsoft.BingNews", true},
      {"microsoft.bingnews", "Microsoft.BingNewsBeta", false},
      {"Microsoft.BingNews*", "Microsoft.BingNews", true},
      {"A?B", "AxB", false},  // "?" is no wildcard
      {"A.B", "AxB", false},  // nor is "."
      {"*", "", true},
      {"", "", true},
      {"", "x", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*ab", "aab", true},  // the star must give back what it took
      {"**x**", "yyxyy", true},
      {"*.Xbox*", "Microsoft.XboxApp", true},
      {"*.Xbox*", "XboxApp", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(package_matches(c.pattern, c.name), c.want) << c.pattern << " ~ " << c.name;
  }
  // Many stars over a long name stay fast (an expression engine backtracks).
  EXPECT_FALSE(package_matches("*a*a*a*a*a*a*a*a*b", std::string(5000, 'a')));
}

}  // namespace
}  // namespace vantrel
