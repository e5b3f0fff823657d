#include "sysaccess/reg_export.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "sysaccess/text_util.h"

namespace vantrel {
namespace {

std::string utf16le_to_utf8(std::string_view bytes) {
  if (bytes.size() % 2 != 0) throw std::invalid_argument("A registry export of odd length");
  auto unit = [&](std::size_t i) -> char16_t {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 2 >= bytes.size()) throw std::invalid_argument("A registry export with broken UTF-16");
      const char16_t lo = unit(i + 2);
      if (lo < 0xDC00 || lo > 0xDFFF) {
        throw std::invalid_argument("A registry export with broken UTF-16");
      }
      encode_utf8(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00), out);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      throw std::invalid_argument("A registry export with broken UTF-16");
    } else {
      encode_utf8(u, out);
    }
  }
  return out;
}

// "HKEY_LOCAL_MACHINE\\X" -> "HKLM\\X"; other first parts stay.
std::string short_hive(const std::string& key) {
  static const std::pair<const char*, const char*> kHives[] = {
      {"hkey_local_machine", "HKLM"},
      {"hkey_current_user", "HKCU"},
      {"hkey_users", "HKU"},
      {"hkey_classes_root", "HKCR"},
  };
  const auto cut = key.find('\\');
  const std::string first = ascii_lower(key.substr(0, cut));
  for (const auto& [long_name, short_name] : kHives) {
    if (first == long_name) {
      return short_name + (cut == std::string::npos ? std::string() : key.substr(cut));
    }
  }
  return key;
}

}  // namespace

std::vector<std::string> reg_export_keys(std::string_view bytes) {
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE) {
    throw std::invalid_argument("Not a registry export: no UTF-16 byte-order mark");
  }
  const std::string text = utf16le_to_utf8(bytes.substr(2));
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.starts_with('[')) {
      line.remove_prefix(1);
      const auto close = line.rfind(']');
      if (close != std::string_view::npos) line = line.substr(0, close);
      if (line.starts_with('-')) line.remove_prefix(1);
      keys.push_back(short_hive(std::string(line)));
    }
    start = end + 1;
  }
  return keys;
}

std::vector<std::string> reg_export_file_keys(const std::filesystem::path& file) {
  auto fail = [&] {
    return std::filesystem::filesystem_error("Cannot read registry export", file,
                                             std::error_code(errno, std::generic_category()));
  };
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw fail();
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw fail();
  return reg_export_keys(bytes);
}

}  // namespace vantrel
