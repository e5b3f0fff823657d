#include "entry/cli_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vantrel {
namespace {

// The outcome of one argument list, as a comparable record.
std::string outcome(const std::vector<std::string>& args) {
  ParseOutcome r = build_parser().parse(args);
  if (std::holds_alternative<ParseHelp>(r)) return "HELP";
  if (auto* e = std::get_if<ParseError>(&r)) return "ERROR " + e->message;
  return "OK";
}

CliOptions parsed(const std::vector<std::string>& args) {
  ParseOutcome r = build_parser().parse(args);
  EXPECT_TRUE(std::holds_alternative<CliOptions>(r)) << outcome(args);
  return std::holds_alternative<CliOptions>(r) ? std::get<CliOptions>(r) : CliOptions{};
}

TEST(CliOptions, ArgumentListTable) {
  using V = std::vector<std::string>;
  auto with = [](auto change) {
    CliOptions o;
    change(o);
    return o;
  };
  struct Case {
    V args;
    CliOptions want;
  } cases[] = {
      {{}, CliOptions{}},
      {{"--list"}, with([](CliOptions& o) { o.list = true; })},
      {{"--list", "--list"}, with([](CliOptions& o) { o.list = true; })},
      {{"--st"}, with([](CliOptions& o) { o.status = true; })},
      {{"--sess"}, with([](CliOptions& o) { o.sessions = true; })},
      {{"--pre", "gaming"}, with([](CliOptions& o) { o.preset = "gaming"; })},
      {{"--preset=workstation"}, with([](CliOptions& o) { o.preset = "workstation"; })},
      {{"--cat", "privacy", "--cat", "gaming"}, with([](CliOptions& o) { o.cat = "gaming"; })},
      {{"--ids=a,b"}, with([](CliOptions& o) { o.ids = "a,b"; })},
      {{"--ids", "a,b"}, with([](CliOptions& o) { o.ids = "a,b"; })},
      {{"--ids="}, with([](CliOptions& o) { o.ids = ""; })},
      {{"--ids=--apply"}, with([](CliOptions& o) { o.ids = "--apply"; })},
      {{"--ids", "-1"}, with([](CliOptions& o) { o.ids = "-1"; })},
      {{"--ids", "-"}, with([](CliOptions& o) { o.ids = "-"; })},
      {{"--undo", "20261129_221500"}, with([](CliOptions& o) { o.undo = "20261129_221500"; })},
      {{"--undo-l"}, with([](CliOptions& o) { o.undo_last = true; })},
      {{"--undo-i", "x"}, with([](CliOptions& o) { o.undo_ids = "x"; })},
      {{"--no"}, with([](CliOptions& o) { o.no_restore_point = true; })},
      {{"--allow-e", "--allow-o", "--apply", "--adv", "--prof", "p.json"},
       with([](CliOptions& o) {
         o.allow_expert = o.allow_oneway = o.apply = o.advise = true;
         o.profile = "p.json";
       })},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(parsed(c.args), c.want) << shown;
  }
}

TEST(CliOptions, RefusedListsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"--help"}, "HELP"},
      {{"-h"}, "HELP"},
      {{"--he"}, "HELP"},
      {{"--list", "-h", "--bogus"}, "HELP"},
      {{"--s"}, "ERROR ambiguous option: --s could match --status, --sessions"},
      {{"--allow"}, "ERROR ambiguous option: --allow could match --allow-expert, --allow-oneway"},
      {{"--undo-"}, "ERROR ambiguous option: --undo- could match --undo-last, --undo-ids"},
      {{"--a=1"}, "ERROR ambiguous option: --a could match --apply, --allow-expert, "
                  "--allow-oneway, --advise"},
      {{"--undo"}, "ERROR argument --undo: expected one argument"},
      {{"--ids", "--apply"}, "ERROR argument --ids: expected one argument"},
      {{"--cat", "-x"}, "ERROR argument --cat: expected one argument"},
      {{"--preset", "Gaming"},
       "ERROR argument --preset: invalid choice: 'Gaming' (choose from 'recommended', "
       "'privacy', 'gaming', 'workstation')"},
      {{"--preset=nope"},
       "ERROR argument --preset: invalid choice: 'nope' (choose from 'recommended', "
       "'privacy', 'gaming', 'workstation')"},
      {{"--list=yes"}, "ERROR argument --list: ignored explicit argument 'yes'"},
      {{"tel_min"}, "ERROR unrecognized arguments: tel_min"},
      {{"--list", "--bogus", "x"}, "ERROR unrecognized arguments: --bogus x"},
      {{"--LIST"}, "ERROR unrecognized arguments: --LIST"},
      {{"--selftest"}, "ERROR unrecognized arguments: --selftest"},
      {{"-x"}, "ERROR unrecognized arguments: -x"},
      {{"--", "--list"}, "ERROR unrecognized arguments: --list"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(outcome(c.args), c.want) << shown;
  }
}

TEST(CliOptions, HelpGoesToStandardOutputWithExitZero) {
  std::ostringstream out, err;
  try {
    build_parser().parse_args({"--help"}, out, err);
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(err.str(), "");
  const std::string want =
      "usage: VantrelPC [-h] [--list] [--status] [--cat CAT] [--ids IDS]\n"
      "                 [--preset {recommended,privacy,gaming,workstation}]\n"
      "                 [--profile PROFILE] [--apply] [--allow-expert]\n"
      "                 [--allow-oneway] [--no-restore-point] [--sessions]\n"
      "                 [--undo-last] [--undo SESSION] [--undo-ids UNDO_IDS]\n"
      "                 [--advise]\n"
      "\n"
      "Brindlecor Vantrel PC 1.1.4\n"
      "\n"
      "options:\n"
      "  -h, --help            show this help message and exit\n"
      "  --list                list every tweak for this PC\n"
      "  --status              list tweaks with Applied/Not applied\n"
      "  --cat CAT             only this category id (e.g. privacy, gaming)\n"
      "  --ids IDS             comma-separated tweak ids\n"
      "  --preset {recommended,privacy,gaming,workstation}\n"
      "  --profile PROFILE     profile .json saved from the app\n"
      "  --apply               really make the changes (default is a dry run)\n"
      "  --allow-expert        required to apply Expert tweaks\n"
      "  --allow-oneway        required for app removal / one-time jobs\n"
      "  --no-restore-point\n"
      "  --sessions            list undo sessions\n"
      "  --undo-last           undo the newest session\n"
      "  --undo SESSION        undo a session (id like 20261129_221500)\n"
      "  --undo-ids UNDO_IDS   undo these tweak ids wherever they were applied\n"
      "  --advise              scan this PC and print AI tweak suggestions\n";
  EXPECT_EQ(out.str(), want);
}

TEST(CliOptions, ErrorIsUsageThenOneLineOnStandardErrorWithExitTwo) {
  std::ostringstream out, err;
  try {
    build_parser().parse_args({"--undo"}, out, err);
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_EQ(out.str(), "");
  const OptionParser p = build_parser();
  EXPECT_EQ(err.str(), p.format_usage() + "VantrelPC: error: argument --undo: expected one argument\n");
}

}  // namespace
}  // namespace vantrel
