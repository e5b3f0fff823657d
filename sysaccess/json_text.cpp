#include "sysaccess/json_text.h"

#include <string>

namespace vantrel {

Json parse_json(std::string_view text, int max_depth) {
  // The parser itself keeps its own stack on the heap, but hands each level
  // to this callback before going deeper, so the refusal comes before a deep
  // document exists.
  Json::parser_callback_t refuse_deep = [max_depth](int depth, Json::parse_event_t event,
                                                    Json&) -> bool {
    if ((event == Json::parse_event_t::object_start ||
         event == Json::parse_event_t::array_start) &&
        depth >= max_depth) {
      throw Json::parse_error::create(
          101, 0,
          "syntax error while parsing value - nesting deeper than " + std::to_string(max_depth) +
              " levels",
          nullptr);
    }
    return true;
  };
  return Json::parse(text.begin(), text.end(), refuse_deep);
}

}  // namespace vantrel
