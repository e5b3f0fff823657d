#pragma once
// The tweak record: one catalogued change made of actions, with its level,
// restart need and Windows filter, and its status on a PC.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sysaccess/backend.h"
#include "sysaccess/system_info.h"
#include "tweakactions/action.h"

namespace vantrel {

// The levels, mildest first.
inline const std::vector<std::string> TIERS = {"safe", "moderate", "expert"};
// The restart needs, weakest first; later is stronger.
inline const std::vector<std::string> REBOOT = {"none", "explorer", "logoff", "reboot"};

// The five status texts.
inline constexpr const char* STATUS_APPLIED = "Applied";
inline constexpr const char* STATUS_NOT_APPLIED = "Not applied";
inline constexpr const char* STATUS_UNKNOWN = "Unknown";
inline constexpr const char* STATUS_NA = "N/A";
inline constexpr const char* STATUS_ACTION = "Action";

// The position of `need` in REBOOT; throws std::invalid_argument for a text
// that is not one of them.
std::size_t reboot_rank(const std::string& need);

// A plain record, built once and never changed. Build it in field order or by
// name ({.id = ..., .cat = ..., .name = ..., .desc = ..., .actions = ...,
// .tier = "expert"}); nothing is checked. The actions are shared and
// stateless, so copies of a tweak are cheap and act on the same objects.
struct Tweak {
  std::string id{};
  std::string cat{};
  std::string name{};  // may hold {fact} placeholders, kept unfilled here
  std::string desc{};
  std::vector<std::shared_ptr<const Action>> actions{};  // applied in order, reverted backwards
  std::string tier = "safe";
  std::string os = "both";  // "10", "11" or "both"
  std::string reboot = "none";
  bool rec = false;
  std::set<std::string> tags{};
  std::string warn{};
  bool oneshot = false;
  std::string note{};

  // Whether the tweak is meant for this Windows generation ("win11" alone).
  bool fits(const MachineFacts& info) const;
  // False for a one-time tweak or one with a one-way action.
  bool reversible() const;
  // One of the five status texts. Every action is checked once, in order; a
  // check that throws counts as "cannot tell". Never throws.
  std::string status(Backend& b, const MachineFacts& ctx) const;
};

}  // namespace vantrel
