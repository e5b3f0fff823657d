/*
 * Copies the simulated PC's tables into one JSON object and prints it, so that two states can be
 * compared as strings.
 */
#include "testing/sim_state.h"

#include <map>

namespace vantrel::test {

std::string pc_state(const SimBackend& s) {
  // A std::map sorts by the normalised path, whatever order s.keys iterates in.
  std::map<std::string, Json> keys;
  for (const auto& [norm, key] : s.keys) {
    Json values = Json::array();
    for (const auto& [lname, v] : key.values) {
      values.push_back(Json{lname, v.name, _jsonable(v.data, v.type), v.type});
    }
    keys[norm] = Json{key.path, values};
  }
  Json power = Json::array();
  for (const auto& [k, v] : s.power) {
    // The three-part key cannot be a JSON object key, so each setting becomes a flat array of
    // five: the key's parts, then its two values.
    power.push_back(Json{std::get<0>(k), std::get<1>(k), std::get<2>(k), v[0], v[1]});
  }
  Json out = Json::object();
  out["keys"] = keys;
  out["appx"] = s.appx;
  out["features"] = s.feats;
  out["tasks"] = s.tasks;
  out["power"] = power;
  out["active"] = s.active_scheme;
  out["schemes"] = s.schemes;
  return out.dump(1);
}

}  // namespace vantrel::test
