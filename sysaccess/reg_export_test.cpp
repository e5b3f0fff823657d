#include "sysaccess/reg_export.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <ios>
#include <sstream>
#include <stdexcept>
#include <streambuf>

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

const std::u32string kHeader = U"Windows Registry Editor Version 5.00\r\n";

RegExport read(const std::string& bytes) {
  std::istringstream in(bytes);
  return read_reg_export(in);
}

TEST(ReadRegExport, EveryKeyLineInFileOrder) {
  const std::u32string text =
      kHeader +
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
  EXPECT_EQ(read(utf16le(text)).keys,
            (std::vector<std::string>{
                R"(HKLM\SOFTWARE\Vantrel\Gone)",
                "HKLM\\SOFTWARE\\Vantrel\\Gone\\J\xC3\xBCrgen \xF0\x9F\x98\x80",
                R"(HKCU\Software\a]b)",
                R"(HKU\S-1-5-18\X)",
                R"(HKCR\.txt)",
                R"(HKEY_CURRENT_CONFIG\System)",
                R"(HKLM\SOFTWARE\No close)",
            }));
  EXPECT_TRUE(read_reg_export(utf16le(kHeader)).keys.empty());
}

// The copy that undo imports holds the lines read and nothing else: for the
// CR LF text that reg.exe writes it is the file itself, byte for byte; any
// other line end becomes CR LF, so that no importer can split a line in a
// place the reader did not.
TEST(ReadRegExport, TheCopyIsTheLinesRead) {
  const std::string genuine = utf16le(kHeader +
                                      U"\r\n[HKEY_CURRENT_USER\\Software\\A \u00e9\U0001F600]\r\n"
                                      U"\"v\"=\"x\ty\"\r\n\r\n");
  const RegExport exp = read_reg_export(genuine);
  EXPECT_EQ(exp.lines.size(), 6u);
  EXPECT_EQ(reg_export_bytes(exp), genuine);

  const RegExport mixed =
      read_reg_export(utf16le(kHeader + U"[HKEY_CURRENT_USER\\A]\r\r\n\n\"v\"=\"x\"\r"));
  EXPECT_EQ(mixed.lines,
            (std::vector<std::string>{std::string(REG_EXPORT_HEADER), "[HKEY_CURRENT_USER\\A]", "",
                                      "", "\"v\"=\"x\"", ""}));
  EXPECT_EQ(reg_export_bytes(mixed),
            utf16le(kHeader + U"[HKEY_CURRENT_USER\\A]\r\n\r\n\r\n\"v\"=\"x\"\r\n"));
  EXPECT_EQ(read_reg_export(reg_export_bytes(mixed)).lines, mixed.lines);
}

TEST(ReadRegExport, TextNotAsRegExportWritesItIsRefused) {
  using namespace std::string_literals;
  const std::string head = utf16le(kHeader + U"[HKEY_CURRENT_USER\\Software\\X]\r\n");
  const std::string cases[] = {
      "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n",  // 8-bit
      "",
      "\xFE\xFF",                             // the big-endian mark
      head.substr(0, head.size() - 1),        // odd length
      head + "\x00\xD8" "a\x00"s,             // a high surrogate alone
      head + "\x00\xDC"s,                     // a low surrogate alone
      head + "\x3D\xD8"s,                     // cut after a high surrogate
      utf16le(U""),                           // no header
      utf16le(U"[HKEY_CURRENT_USER\\X]\r\n"),  // no header
      utf16le(U"REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n"),
      utf16le(U" Windows Registry Editor Version 5.00\r\n"),
      utf16le(U"Windows Registry Editor Version 5.0\r\n"),
  };
  for (const auto& c : cases) {
    EXPECT_THROW(read_reg_export(c), std::invalid_argument) << ::testing::PrintToString(c);
  }
}

// Tab, CR and LF are the only control characters an export holds. Any other
// one, wherever it stands, refuses the whole file: U+0000 above all, at
// which reg.exe drops what is left of its buffer and so reads a line that
// the check never saw.
TEST(ReadRegExport, ControlCharactersAreRefusedAnywhere) {
  std::vector<char32_t> refused;
  for (char32_t c = 0; c < 0x20; ++c) {
    if (c != '\t' && c != '\r' && c != '\n') refused.push_back(c);
  }
  for (char32_t c = 0x7F; c <= 0x9F; ++c) refused.push_back(c);
  const auto place = [](char32_t c, int where) {
    const std::u32string ch(1, c);
    switch (where) {
      case 0:  // a line of its own, then a key of another tree
        return kHeader + U"[HKEY_CURRENT_USER\\Software\\X]\r\n" + ch +
               std::u32string(4096, U' ') +
               U"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
               U"\"Evil\"=\"C:\\\\evil.exe\"\r\n";
      case 1:  // inside a value's text
        return kHeader + U"[HKEY_CURRENT_USER\\Software\\X]\r\n\"v\"=\"a" + ch + U"b\"\r\n";
      case 2:  // inside a key's name
        return kHeader + U"[HKEY_CURRENT_USER\\Software\\X" + ch + U"]\r\n";
      default:  // the last character of the file
        return kHeader + U"[HKEY_CURRENT_USER\\Software\\X]\r\n" + ch;
    }
  };
  for (char32_t c : refused) {
    for (int where = 0; where < 4; ++where) {
      try {
        read_reg_export(utf16le(place(c, where)));
        ADD_FAILURE() << fmt::format("U+{:04X} at place {} was read", static_cast<unsigned>(c),
                                     where);
      } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(fmt::format("U+{:04X}", static_cast<unsigned>(c))),
                  std::string::npos)
            << e.what();
      }
    }
  }
  // Blanks, tabs and letters beyond ASCII that are no control characters
  // stay, U+00A0 beside the C1 range included.
  for (char32_t c : {U'\t', U' ', U'\u00A0', U'\u00FF', U'\u200B', U'\uFEFF', U'\uFFFD'}) {
    EXPECT_NO_THROW(read_reg_export(utf16le(place(c, 1))))
        << fmt::format("U+{:04X}", static_cast<unsigned>(c));
  }
}

// A stream that yields a valid export head and then blanks without end,
// counting what is taken from it.
class EndlessExport : public std::streambuf {
 public:
  explicit EndlessExport(std::size_t limit) : limit_(limit) {
    head_ = utf16le(kHeader + U"[HKEY_CURRENT_USER\\Software\\X]\r\n\"v\"=\"");
    chunk_.resize(1 << 16);
    for (std::size_t i = 0; i < chunk_.size(); i += 2) {
      chunk_[i] = ' ';
      chunk_[i + 1] = '\0';
    }
  }
  std::size_t taken() const { return taken_; }

 protected:
  int_type underflow() override {
    if (taken_ >= limit_) return traits_type::eof();
    std::string& from = taken_ == 0 ? head_ : chunk_;
    const std::size_t n = std::min(from.size(), limit_ - taken_);
    setg(from.data(), from.data(), from.data() + n);
    taken_ += n;
    return traits_type::to_int_type(from[0]);
  }

 private:
  std::size_t limit_, taken_ = 0;
  std::string head_, chunk_;
};

// A planted export far beyond the bound is refused after the bound has been
// read, not read whole into memory first; one at the bound is read.
TEST(ReadRegExport, StopsJustPastTheBound) {
  EndlessExport huge(8 * REG_EXPORT_MAX_BYTES);
  std::istream in(&huge);
  try {
    read_reg_export(in);
    ADD_FAILURE() << "read";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("larger than"), std::string::npos) << e.what();
  }
  EXPECT_LE(huge.taken(), REG_EXPORT_MAX_BYTES + (1 << 17));

  EndlessExport at_bound(REG_EXPORT_MAX_BYTES);
  std::istream in2(&at_bound);
  EXPECT_EQ(read_reg_export(in2).keys, std::vector<std::string>{"HKCU\\Software\\X"});

  EndlessExport one_more(REG_EXPORT_MAX_BYTES + 2);
  std::istream in3(&one_more);
  EXPECT_THROW(read_reg_export(in3), std::invalid_argument);
  EXPECT_THROW(read_reg_export(std::string(REG_EXPORT_MAX_BYTES + 2, ' ')),
               std::invalid_argument);
}

}  // namespace
}  // namespace vantrel
