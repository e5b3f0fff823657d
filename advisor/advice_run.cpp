/*
 * Makes one piece of advice and prints it. The scan's facts and the status map are gathered first,
 * because the chat and the built-in rules both work from them. Either source fills the same
 * Advice, so the printing that follows is the same for both.
 */
#include "advisor/advice_run.h"

#include <exception>

#include "advisor/loose_json.h"
#include "advisor/scan.h"
#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

// `s` padded with blanks to `width` characters; a longer text stays whole.
std::string pad(const std::string& s, std::size_t width) {
  std::size_t chars = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "é" is two bytes
  // but adds 1 to `chars`.
  for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
  return chars >= width ? s : s + std::string(width - chars, ' ');
}

}  // namespace

int advise(Engine& engine, const ChatClient& client, const Sink& out) {
  Json facts = scan_pc(engine);
  for (const auto& line : describe_facts(facts)) out("  " + line);

  StatusMap status;
  for (const Tweak* t : engine.tweaks) status[t->id] = engine.status(*t);

  Advice adv;
  std::string failure;
  bool failed = false;
  try {
    adv = ask_ai(client, facts, engine, status);
  } catch (...) {
    failed = true;
    failure = error_text(std::current_exception());
  }
  if (failed) {
    adv = rules_advice(facts, engine, status);
    out("Zephyl Chat couldn't be reached (" + printable(failure) + "). Using built-in rules.");
  }

  out("\n" + adv.summary);
  std::string apply_ids;
  for (const auto& p : adv.picks) {
    out("  " + pad(p.id, 28) + " " + pad(p.tier, 9) + " " + p.why);
    // Expert picks are printed above but kept out of the id list, so pasting the apply line
    // applies none of them.
    if (p.tier != "expert") {
      if (!apply_ids.empty()) apply_ids += ",";
      apply_ids += p.id;
    }
  }
  if (!adv.rejected.empty()) {
    std::string line = "Ignored (not real tweaks / already applied): ";
    for (std::size_t i = 0; i < adv.rejected.size(); ++i) {
      if (i) line += ", ";
      line += adv.rejected[i];
    }
    out(line);
  }
  out("\nApply with:  --ids " + apply_ids + " --apply");
  return 0;
}

}  // namespace vantrel
