// The key export reader and its writer: any bytes are read or refused with
// std::invalid_argument, through the text and the stream alike; what is read,
// written back and read again is the same export, written the same way.
//
// An input that begins with the byte-order mark is the file's bytes. Any
// other is the UTF-8 text of the lines after the header, which the target
// writes as reg.exe would (the mark, the header, UTF-16LE; a byte that is no
// UTF-8 becomes the code unit of its value), so the mutations reach the
// reading of the lines rather than stopping at the encoding.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "sysaccess/reg_export.h"

using namespace vantrel;

namespace {

void put_unit(std::string& out, std::uint32_t u) {
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}

std::string as_export(std::string_view text) {
  std::string out = "\xFF\xFE";
  const std::string head = std::string(REG_EXPORT_HEADER) + "\r\n";
  for (char c : head) put_unit(out, static_cast<unsigned char>(c));
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    bool whole = n == 1 || i + n <= text.size();
    for (std::size_t k = 1; whole && k < n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      whole = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!whole || cp > 0x10FFFF) {
      put_unit(out, c);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      put_unit(out, 0xD800 + ((cp - 0x10000) >> 10));
      put_unit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put_unit(out, cp);
    }
    i += n;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text_of(data, size);
  const std::string bytes =
      input.rfind("\xFF\xFE", 0) == 0 ? std::string(input) : as_export(input);
  RegExport exp;
  try {
    exp = read_reg_export(bytes);
  } catch (const std::invalid_argument&) {
    std::istringstream in(bytes);
    bool refused = false;
    try {
      read_reg_export(in);
    } catch (const std::invalid_argument&) {
      refused = true;
    }
    FUZZ_CHECK(refused);
    return 0;
  }
  std::istringstream in(bytes);
  const RegExport streamed = read_reg_export(in);
  FUZZ_CHECK(streamed.lines == exp.lines && streamed.keys == exp.keys);

  FUZZ_CHECK(!exp.lines.empty() && exp.lines.front() == REG_EXPORT_HEADER);
  const std::string written = reg_export_bytes(exp);
  const RegExport again = read_reg_export(written);
  FUZZ_CHECK(again.lines == exp.lines);
  FUZZ_CHECK(again.keys == exp.keys);
  FUZZ_CHECK(reg_export_bytes(again) == written);
  return 0;
}
