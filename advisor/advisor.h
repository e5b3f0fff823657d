#pragma once
// The advisor: which tweaks the remote chat service may suggest, the chat
// request, the checking of its picks, and the built-in rules that stand in
// when the chat cannot be reached. No threads; the caller keeps the engine
// and the status map unchanged during a call.

#include <cstddef>
#include <string>
#include <vector>

#include "advisor/server.h"
#include "engine/engine.h"
#include "sysaccess/backend.h"

namespace vantrel {

// The most picks one Advice holds.
inline constexpr std::size_t MAX_PICKS = 40;
// A rejected id longer than this many characters is cut: the reply decides
// its length, and the ids are printed and shown.
inline constexpr std::size_t MAX_REJECTED_ID = 64;

// The system message of every chat request.
extern const char* const SYSTEM_PROMPT;

struct Pick {
  std::string id;
  std::string why;
  std::string tier;
  std::string name;
};

// One answer to a request for advice; it owns its lists.
struct Advice {
  std::string source;  // "ai" or "rules"
  std::string summary;
  std::vector<Pick> picks;
  std::vector<std::string> rejected;
  std::string note;
};

// The fitting tweaks (engine order) whose status is "Not applied" or
// "Unknown", that are no one-time job and not of the "apps" category. None
// for an empty map. Pointers into the engine.
std::vector<const Tweak*> candidates(const Engine& engine, const StatusMap& status);

// The two chat messages [{"role": "system", ...}, {"role": "user", ...}]: the
// user text holds the facts as JSON (ASCII only, one member per line) and one
// "id | S/M/X | category | name" line per candidate.
Json build_messages(const Json& facts, const Engine& engine, const StatusMap& status);

// The first balanced {...} of the reply (code fences removed) parsed as a
// map. Throws std::runtime_error "no JSON in reply" or "JSON in reply is cut
// off", and the JSON reader's error for text that is no JSON.
Json _extract_json(const std::string& text);

// The reply's summary and picks, each pick tested against the candidates
// (first occurrence wins, at most MAX_PICKS); ids that are no candidate go to
// `rejected`. Texts are cut by characters and cleared of control characters.
// Throws as _extract_json, and std::runtime_error for "picks" that is not a
// list or holds a non-object before the cap.
Advice parse_reply(const std::string& text, const Engine& engine, const StatusMap& status);

// build_messages, client.ai_chat (300 s), parse_reply. Catches nothing.
Advice ask_ai(const ChatClient& client, const Json& facts, const Engine& engine,
              const StatusMap& status);

// Picks by fixed rules from the facts, only among the candidates, each id
// once with its first reason, at most MAX_PICKS. A rule that reads a fact the
// scan did not give (missing, or null; a failed scan gives none of them)
// picks nothing; the desktop and laptop picks need `pc_type` or `battery`.
// Never throws for odd facts.
Advice rules_advice(const Json& facts, const Engine& engine, const StatusMap& status);

}  // namespace vantrel
