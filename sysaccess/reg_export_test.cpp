#include "sysaccess/reg_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "testing/temp_dir.h"

namespace vantrel {
namespace {

// The bytes reg.exe writes for `text`: a byte-order mark, then UTF-16LE.
std::string utf16le(const std::u32string& text) {
  std::string out = "\xFF\xFE";
  auto unit = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  for (char32_t c : text) {
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

TEST(RegExportKeys, EveryKeyLineInFileOrder) {
  const std::u32string text =
      U"Windows Registry Editor Version 5.00\r\n"
      U"\r\n"
      U"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel\\Gone]\r\n"
      U"\"Text\"=\"[HKEY_CURRENT_USER\\\\Software\\\\Not a key]\"\r\n"
      U"@=dword:00000001\r\n"
      U"\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
      U"  16,17\r\n"
      U"\r\n"
      U"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel\\Gone\\J\u00fcrgen \U0001F600]\r\n"
      U"\r\n"
      U"[hkey_current_user\\Software\\a]b]\r\n"
      U"  [-HKEY_USERS\\S-1-5-18\\X]  \n"
      U"[HKEY_CLASSES_ROOT\\.txt]\r"
      U"[HKEY_CURRENT_CONFIG\\System]\r\n"
      U"[HKLM\\SOFTWARE\\No close";
  EXPECT_EQ(reg_export_keys(utf16le(text)),
            (std::vector<std::string>{
                R"(HKLM\SOFTWARE\Vantrel\Gone)",
                "HKLM\\SOFTWARE\\Vantrel\\Gone\\J\xC3\xBCrgen \xF0\x9F\x98\x80",
                R"(HKCU\Software\a]b)",
                R"(HKU\S-1-5-18\X)",
                R"(HKCR\.txt)",
                R"(HKEY_CURRENT_CONFIG\System)",
                R"(HKLM\SOFTWARE\No close)",
            }));
  EXPECT_TRUE(reg_export_keys(utf16le(U"")).empty());
}

TEST(RegExportKeys, TextNotAsRegExportWritesItIsRefused) {
  using namespace std::string_literals;
  const std::string with_bom = utf16le(U"[HKEY_CURRENT_USER\\Software\\X]\r\n");
  const std::string cases[] = {
      "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n",  // 8-bit
      "",
      "\xFE\xFF",                                  // the big-endian mark
      with_bom.substr(0, with_bom.size() - 1),     // odd length
      utf16le(U"[HKEY_CURRENT_USER\\") + "\x00\xD8" "a\x00"s,  // a high surrogate alone
      utf16le(U"[HKEY_CURRENT_USER\\") + "\x00\xDC"s,          // a low surrogate alone
      utf16le(U"x") + "\x3D\xD8"s,                             // cut after a high surrogate
  };
  for (const auto& c : cases) {
    EXPECT_THROW(reg_export_keys(c), std::invalid_argument) << ::testing::PrintToString(c);
  }
}

TEST(RegExportKeys, ReadsTheFileOrSaysItCannot) {
  vantrel::test::TempDir tmp;
  const auto file = tmp.path() / "key.reg";
  {
    std::ofstream out(file, std::ios::binary);
    out << utf16le(U"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n");
  }
  EXPECT_EQ(reg_export_file_keys(file), std::vector<std::string>{"HKCU\\A"});
  EXPECT_THROW(reg_export_file_keys(tmp.path() / "missing.reg"),
               std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace vantrel
