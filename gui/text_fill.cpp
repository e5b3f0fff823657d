#include "gui/text_fill.h"

#include <algorithm>
#include <cctype>

namespace vantrel {

std::string fmt(const std::string& text, const MachineFacts& ctx) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      throw std::invalid_argument("Single '}' encountered in format string");
    }
    if (c != '{') {
      out += c;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    std::size_t end = text.find_first_of("{}", i + 1);
    if (end == std::string::npos) {
      throw std::invalid_argument(i + 1 == text.size() ? "Single '{' encountered in format string"
                                                       : "expected '}' before end of string");
    }
    if (text[end] == '{') throw std::invalid_argument("unexpected '{' in field name");
    std::string name = text.substr(i + 1, end - i - 1);
    if (name.empty() || std::all_of(name.begin(), name.end(),
                                    [](unsigned char ch) { return std::isdigit(ch) != 0; })) {
      throw std::invalid_argument("Format string holds a positional field: {" + name + "}");
    }
    auto value = ctx.text(name);
    out += value ? *value : "{" + name + "}";
    i = end;
  }
  return out;
}

}  // namespace vantrel
