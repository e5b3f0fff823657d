/*
 * Turns facts and statuses into a chat request and the free-form reply back into checked advice.
 * candidates() is the gate on both sides: it fills the list sent to the chat and decides which of
 * the returned ids are accepted. Both calls must therefore see the same engine and status map, as
 * they do in ask_ai. Text from the reply is stripped, cut and cleared before it enters an Advice.
 * Errors are thrown to the caller, which chooses the fallback.
 */
#include "advisor/advisor.h"

#include <set>
#include <stdexcept>

#include "advisor/loose_json.h"
#include "catalog/catalog.h"
#include "sysaccess/text_util.h"

namespace vantrel {

const char* const SYSTEM_PROMPT =
    "You are the Vantrel PC Advisor, built into Brindlecor Vantrel PC, a Windows tuning tool.\n"
    "You get facts about one PC and a list of tweaks that are NOT applied on it yet.\n"
    "Pick the tweaks that will actually help THIS PC, based on its hardware, how it's used and "
    "what software is on it.\n"
    "\n"
    "Rules:\n"
    "- Only use ids from the list. Never invent ids.\n"
    "- Prefer level S (safe). Use M (moderate) only when the PC facts show it fits (for example: "
    "no printer -> print spooler off; 16 GB+ RAM -> memory compression off; desktop -> CPU "
    "performance power settings).\n"
    "- Use X (expert, lowers security) only when there's a strong reason in the facts, and say "
    "the risk in the reason.\n"
    "- Laptops on battery: avoid tweaks that cost battery life unless the user is clearly "
    "gaming/working plugged in.\n"
    "- Never turn off something the facts show is in use (Bluetooth, printers, camera, "
    "Hyper-V/WSL, VMs, remote support, cloud sync).\n"
    "- At most 40 picks, most useful first. Each reason: one short plain-English sentence that "
    "refers to this PC.\n"
    "\n"
    "Answer with ONLY this JSON and nothing else:\n"
    R"({"summary": "2-3 sentences about this PC and what you focused on", "picks": [{"id": "tweak_id", "why": "reason"}]})";

std::vector<const Tweak*> candidates(const Engine& engine, const StatusMap& status) {
  std::vector<const Tweak*> out;
  for (const Tweak* t : engine.tweaks) {
    auto it = status.find(t->id);
    // A tweak whose status was never read is left out rather than taken as not applied.
    if (it == status.end()) continue;
    if (it->second != STATUS_NOT_APPLIED && it->second != STATUS_UNKNOWN) continue;
    if (t->oneshot || t->cat == "apps") continue;
    out.push_back(t);
  }
  return out;
}

namespace {

std::string level_letter(const std::string& tier) {
  if (tier == "safe") return "S";
  if (tier == "moderate") return "M";
  if (tier == "expert") return "X";
  // A tier without a letter goes into the request as it is.
  return tier;
}

Json message(const char* role, const std::string& content) {
  Json m = Json::object();
  m["role"] = role;
  m["content"] = content;
  return m;
}

// Removes every "```" and a "json" right after it, left to right.
std::string drop_fences(const std::string& text) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    auto f = text.find("```", pos);
    if (f == std::string::npos) break;
    out.append(text, pos, f - pos);
    pos = f + 3;
    // Just the lower-case word is dropped. Other language names stay in the text, where they do no
    // harm in front of the first brace.
    if (text.compare(pos, 4, "json") == 0) pos += 4;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

std::string short_json(const Json& v) {
  // Texts keep their quotes, which tells the text "7" from the number 7 in an error. The cut at 80
  // characters keeps a huge value out of the message.
  return utf8_prefix(printable(v.is_string() ? dump_json(v) : value_text(v)), 80);
}

}  // namespace

Json build_messages(const Json& facts, const Engine& engine, const StatusMap& status) {
  std::string user = "PC facts (JSON):\n" + dump_json(facts, 0, true) +
                     "\n\nTweaks not applied yet (id | level S/M/X | category | name):\n";
  bool first = true;
  for (const Tweak* t : candidates(engine, status)) {
    if (!first) user += "\n";
    first = false;
    // A category without a display name is listed by its key.
    auto cat = CAT_NAMES.find(t->cat);
    user += t->id + " | " + level_letter(t->tier) + " | " +
            (cat == CAT_NAMES.end() ? t->cat : cat->second) + " | " + t->name;
  }
  Json msgs = Json::array();
  msgs.push_back(message("system", SYSTEM_PROMPT));
  msgs.push_back(message("user", user));
  return msgs;
}

Json _extract_json(const std::string& raw) {
  std::string text = drop_fences(raw);
  auto start = text.find('{');
  if (start == std::string::npos) throw std::runtime_error("no JSON in reply");
  // The scan starts on a "{", so the depth is 1 after the first step and the loop ends when it is
  // back at 0. For {"a": {"b": 2}} it runs 1, 2, 1, 0, and prose after the last brace is not read.
  int depth = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth == 0) {
      return parse_json(text.substr(start, i - start + 1));
    }
  }
  throw std::runtime_error("JSON in reply is cut off");
}

Advice parse_reply(const std::string& text, const Engine& engine, const StatusMap& status) {
  Json obj = _extract_json(text);
  std::map<std::string, const Tweak*> allowed;
  for (const Tweak* t : candidates(engine, status)) allowed.emplace(t->id, t);

  auto member = [](const Json& o, const char* key) {
    auto it = o.find(key);
    // A missing member reads as an empty text, and a number as its digits, so {"id": 7} gives "7".
    return it == o.end() ? std::string() : strip_unicode_space(value_text(*it));
  };

  Advice adv;
  adv.source = "ai";
  adv.summary = printable_text(utf8_prefix(member(obj, "summary"), 600));

  auto picks = obj.find("picks");
  // Missing, null, 0 and [] all mean "no picks" and keep the summary. Another value that is not a
  // list is an error, so that the caller can fall back.
  if (picks == obj.end() || !truthy(*picks)) return adv;
  if (!picks->is_array()) {
    throw std::runtime_error("The reply's \"picks\" is not a list: " + short_json(*picks));
  }
  std::set<std::string> seen;
  for (const Json& el : *picks) {
    if (!el.is_object()) {
      throw std::runtime_error("A pick in the reply is not an object: " + short_json(el));
    }
    std::string id = member(el, "id");
    // Ids are marked as seen before they are tested, so a repeated unknown id is rejected once.
    // The uncut id is compared, which keeps two long ids apart even if they share their first 64
    // characters.
    if (!seen.insert(id).second) continue;
    auto it = allowed.find(id);
    if (it == allowed.end()) {
      adv.rejected.push_back(printable(utf8_prefix(id, MAX_REJECTED_ID)));
      continue;
    }
    // Tier and name come from the engine's tweak, never from the reply, so the chat cannot present
    // an expert tweak as a safe one.
    adv.picks.push_back(Pick{id, printable_text(utf8_prefix(member(el, "why"), 240)),
                             it->second->tier, it->second->name});
    // Stopping here leaves later elements unread: they are neither rejected nor checked for being
    // objects.
    if (adv.picks.size() >= MAX_PICKS) break;
  }
  return adv;
}

Advice ask_ai(const ChatClient& client, const Json& facts, const Engine& engine,
              const StatusMap& status) {
  Json msgs = build_messages(facts, engine, status);
  return parse_reply(client.ai_chat(msgs, 300), engine, status);
}

}  // namespace vantrel
