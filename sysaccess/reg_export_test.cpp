#include "sysaccess/reg_export.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <ios>
#include <sstream>
#include <stdexcept>
#include <streambuf>

#include "sysaccess/backend.h"
#include "sysaccess/text_util.h"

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

Bytes sz(const std::u16string& text) {
  Bytes out;
  for (char16_t u : text) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Every key section in file order, each with its values: names, types and
// the bytes that importing them writes.
TEST(ReadRegExport, KeysAndValuesAsRegExportWritesThem) {
  const std::u32string text =
      kHeader +
      U"\r\n"
      U"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel\\Gone]\r\n"
      U"@=hex:01,02\r\n"
      U"\"Text\"=\"[HKEY_CURRENT_USER\\\\Software\\\\Not a key]\"\r\n"
      U"\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
      U"  16,17\r\n"
      U"\r\n"
      U"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel\\Gone\\J\u00fcrgen \U0001F600]\r\n"
      U"\r\n"
      U"[hkey_current_user\\Software\\a]b[]\r\n"
      U"\"d\"=dword:DEADbeef\r\n"
      U"[HKEY_USERS\\S-1-5-18\\X]\r\n"
      U"[HKEY_CLASSES_ROOT\\.txt]\r\n"
      U"\r\n";
  const std::vector<RegExportKey> want = {
      {R"(HKLM\SOFTWARE\Vantrel\Gone)",
       {{"", 3, {1, 2}},
        {"Text", 1, sz(u"[HKEY_CURRENT_USER\\Software\\Not a key]")},
        {"Bin", 3, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                    12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}}}},
      {"HKLM\\SOFTWARE\\Vantrel\\Gone\\J\xC3\xBCrgen \xF0\x9F\x98\x80", {}},
      {R"(HKCU\Software\a]b[)", {{"d", 4, {0xEF, 0xBE, 0xAD, 0xDE}}}},
      {R"(HKU\S-1-5-18\X)", {}},
      {R"(HKCR\.txt)", {}},
  };
  const RegExport exp = read(utf16le(text));
  EXPECT_EQ(exp.keys, want);
  EXPECT_EQ(exp.lines.size(), 16u);
  EXPECT_TRUE(read_reg_export(utf16le(kHeader)).keys.empty());
}

// The value forms, as reg.exe writes them (the quoted ones as Wine's writes
// control characters: raw, line breaks as \n and \r).
TEST(ReadRegExport, EveryValueForm) {
  const struct Case {
    std::u32string line;
    RegExportValue want;
  } cases[] = {
      {U"\"ctl\"=\"x\u0001y\u001bz\u0080w\u009f\u007f\"",
       {"ctl", 1, sz(u"x\u0001y\u001bz\u0080w\u009f\u007f")}},
      {U"\"nl\"=\"line1\\nline2\\rline3\"", {"nl", 1, sz(u"line1\nline2\rline3")}},
      {U"\"quo\"=\"q\\\"b\\\\s/t\tend\"", {"quo", 1, sz(u"q\"b\\s/t\tend")}},
      {U"\"empty\"=\"\"", {"empty", 1, sz(u"")}},
      {U"\"n\u0001me\\nx \\\"=\\\\\"=dword:00000001", {"n\x01me\nx \"=\\", 4, {1, 0, 0, 0}}},
      {U"\"@\"=\"at\"", {"@", 1, sz(u"at")}},
      {U"@=\"default\"", {"", 1, sz(u"default")}},
      {U"\"\"=dword:ffffffff", {"", 4, {0xFF, 0xFF, 0xFF, 0xFF}}},
      {U"\"big\"=hex(5):de,ad,be,ef", {"big", 5, {0xDE, 0xAD, 0xBE, 0xEF}}},
      {U"\"q\"=hex(b):01,00,00,00,00,00,00,80", {"q", 11, {1, 0, 0, 0, 0, 0, 0, 0x80}}},
      {U"\"exp\"=hex(2):25,00,78,00,25,00,00,00", {"exp", 2, {0x25, 0, 0x78, 0, 0x25, 0, 0, 0}}},
      {U"\"multi\"=hex(7):61,00,00,00,00,00", {"multi", 7, {0x61, 0, 0, 0, 0, 0}}},
      {U"\"none\"=hex(0):", {"none", 0, {}}},
      {U"\"dw0\"=hex(4):", {"dw0", 4, {}}},
      {U"\"bin0\"=hex:", {"bin0", 3, {}}},
      {U"\"odd\"=hex(20000):FF,\\\r\n  0A,\\\r\n 0b", {"odd", 0x20000, {0xFF, 0x0A, 0x0B}}},
      {U"\"top\"=hex(ffffffff):00", {"top", 0xFFFFFFFF, {0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want.name);
    const RegExport exp = read(utf16le(kHeader + U"[HKEY_CURRENT_USER\\X]\r\n" + c.line + U"\r\n"));
    ASSERT_EQ(exp.keys.size(), 1u);
    EXPECT_EQ(exp.keys[0].values, std::vector<RegExportValue>{c.want});
  }
}

// The writer gives back the bytes that were read, which are reg.exe's.
TEST(ReadRegExport, TheLinesWrittenAreTheBytesRead) {
  const std::string genuine = utf16le(kHeader +
                                      U"\r\n[HKEY_CURRENT_USER\\Software\\A \u00e9\U0001F600]\r\n"
                                      U"\"v\"=\"x\ty\u0001\"\r\n\"b\"=hex:01,\\\r\n  02\r\n\r\n");
  const RegExport exp = read_reg_export(genuine);
  EXPECT_EQ(exp.lines.size(), 8u);
  EXPECT_EQ(reg_export_bytes(exp), genuine);
  EXPECT_EQ(read_reg_export(reg_export_bytes(exp)).keys, exp.keys);
}

TEST(ReadRegExport, TextNotAsRegExportWritesItIsRefused) {
  using namespace std::string_literals;
  const std::string head = utf16le(kHeader + U"[HKEY_CURRENT_USER\\Software\\X]\r\n");
  // The header and a key line, without the byte-order mark.
  const std::string body = head.substr(2);
  const std::u32string key = U"[HKEY_CURRENT_USER\\Software\\X]\r\n";
  const std::u32string header(REG_EXPORT_HEADER.begin(), REG_EXPORT_HEADER.end());
  const std::u32string run =
      U"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]";
  const std::string cases[] = {
      "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n",  // 8-bit
      "",
      // The byte-order mark is checked, not skipped: any two other bytes, or
      // none, before a text that is an export otherwise.
      "\xFE\xFF" + body,
      "\xFF\xFF" + body,
      "\x00\x00"s + body,
      body,
      utf16le(U"\uFEFF").substr(2) + body.substr(2),
      head.substr(0, head.size() - 1),  // odd length
      head +
          "\x00\xD8"
          "a\x00"s,        // a high surrogate alone
      head + "\x00\xDC"s,  // a low surrogate alone
      head + "\x3D\xD8"s,  // cut after a high surrogate
      utf16le(U""),        // no header
      utf16le(key),        // no header
      utf16le(U"REGEDIT4\r\n" + key),
      utf16le(U" " + header + U"\r\n"),
      utf16le(U"Windows Registry Editor Version 5.0\r\n"),
      // The header is the whole first line, not its beginning.
      utf16le(header + U"0\r\n" + key),
      utf16le(header + U" \r\n" + key),
      utf16le(header + run + U"\r\n\"VantrelPlanted\"=\"C:\\\\planted.exe\"\r\n"),
      utf16le(U"\uFEFF" + header + U"\r\n" + key),
      // Line breaks other than CR LF.
      utf16le(header + U"\n" + key),
      utf16le(kHeader + U"[HKEY_CURRENT_USER\\A]\r\r\n"),
      utf16le(kHeader + U"[HKEY_CURRENT_USER\\A]\n\r\n"),
      utf16le(kHeader + key + U"\"v\"=\"a\rb\"\r\n"),
      utf16le(kHeader + key + U"\"v\"=\"a\r\nb\"\r\n"),
      utf16le(kHeader + key + U"\"v\"=\"x\"\r"),
      // Keys: deletions, other hives and forms, broken lines.
      utf16le(kHeader + U"[-HKEY_CURRENT_USER\\Software\\X]\r\n"),
      utf16le(kHeader + U" [HKEY_CURRENT_USER\\Software\\X]\r\n"),
      utf16le(kHeader + U"[HKEY_CURRENT_USER\\Software\\X] \r\n"),
      utf16le(kHeader + U"[HKEY_CURRENT_CONFIG\\System]\r\n"),
      utf16le(kHeader + U"[HKLM\\SOFTWARE\\X]\r\n"),
      utf16le(kHeader + U"[HKEY_CURRENT_USER]\r\n"),
      utf16le(kHeader + U"[HKEY_CURRENT_USER\\]\r\n"),
      utf16le(kHeader + U"[HKEY_CURRENT_USER\\A\\\\B]\r\n"),
      utf16le(kHeader + U"[HKEY_CURRENT_USER\\A\\]\r\n"),
      utf16le(kHeader + U"[HKEY_CURRENT_USER\\No close\r\n"),
      utf16le(kHeader + U"[]\r\n"),
      // Values: deletions, no key, broken quotes and escapes, bad data.
      utf16le(kHeader + U"\"v\"=dword:00000001\r\n"),
      utf16le(kHeader + key + U"\"v\"=-\r\n"),
      utf16le(kHeader + key + U"\"v\"\r\n"),
      utf16le(kHeader + key + U"\"v\" =dword:00000001\r\n"),
      utf16le(kHeader + key + U" \"v\"=dword:00000001\r\n"),
      utf16le(kHeader + key + U"v=dword:00000001\r\n"),
      utf16le(kHeader + key + U"@ =\"x\"\r\n"),
      utf16le(kHeader + key + U"\"v=\"x\"\r\n"),
      utf16le(kHeader + key + U"\"v\"=\"x\r\n"),
      utf16le(kHeader + key + U"\"v\"=\"x\\\"\r\n"),
      utf16le(kHeader + key + U"\"v\"=\"x\"y\r\n"),
      utf16le(kHeader + key + U"\"v\"=\"a\\tb\"\r\n"),
      utf16le(kHeader + key + U"\"v\"=\"a\\0b\"\r\n"),
      utf16le(kHeader + key + U"\"v\\x\"=\"a\"\r\n"),
      utf16le(kHeader + key + U"\"v\"=dword:0000001\r\n"),
      utf16le(kHeader + key + U"\"v\"=dword:000000001\r\n"),
      utf16le(kHeader + key + U"\"v\"=dword:0000000g\r\n"),
      utf16le(kHeader + key + U"\"v\"=DWORD:00000001\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex:1\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex:012\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex:01,\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex:01 ,02\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex:01,,02\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex:0x\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex:01,\\\r\n02\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex:01,\\\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex:01,\\"),
      utf16le(kHeader + key + U"\"v\"=hex:01\\\r\n  02\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex:01,\\ \r\n  02\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex(123456789):00\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex():00\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex(2)00\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex(2:00\r\n"),
      utf16le(kHeader + key + U"\"v\"=hex(-2):00\r\n"),
      utf16le(kHeader + key + U"\"v\"=str:\"x\"\r\n"),
      utf16le(kHeader + key + U"\"v\"=\r\n"),
      utf16le(kHeader + key + U"  \r\n"),
      utf16le(kHeader + key + U"\t\r\n"),
  };
  for (const auto& c : cases) {
    EXPECT_THROW(read_reg_export(c), std::invalid_argument) << ::testing::PrintToString(c);
  }
}

// U+0000 refuses the whole file wherever it stands: at it, reg.exe drops
// what is left of its buffer and so reads a line that the check never saw.
// Any other control character (C0, DEL, C1) stands for itself inside quotes
// and in key names, where reg.exe writes them raw, and refuses the file
// anywhere else.
TEST(ReadRegExport, ControlCharactersOnlyInsideNames) {
  std::vector<char32_t> controls;
  for (char32_t c = 1; c < 0x20; ++c) {
    if (c != '\r' && c != '\n') controls.push_back(c);
  }
  for (char32_t c = 0x7F; c <= 0x9F; ++c) controls.push_back(c);
  const std::u32string key = U"[HKEY_CURRENT_USER\\Software\\X]\r\n";
  const auto place = [&](char32_t c, int where) {
    const std::u32string ch(1, c);
    switch (where) {
      case 0:  // a line of its own, then a key of another tree
        return kHeader + key + ch + std::u32string(4096, U' ') +
               U"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
               U"\"Evil\"=\"C:\\\\evil.exe\"\r\n";
      case 1:  // the last character of the file
        return kHeader + key + ch;
      case 2:  // before a value's data
        return kHeader + key + U"\"v\"=" + ch + U"dword:00000001\r\n";
      case 3:  // before a key line
        return kHeader + ch + key;
      case 4:  // inside a value's text
        return kHeader + key + U"\"v\"=\"a" + ch + U"b\"\r\n";
      case 5:  // inside a value's name
        return kHeader + key + U"\"a" + ch + U"b\"=dword:00000001\r\n";
      default:  // inside a key's name
        return kHeader + U"[HKEY_CURRENT_USER\\Software\\X" + ch + U"]\r\n";
    }
  };
  const auto refused = [&](char32_t c, int where) {
    try {
      read_reg_export(utf16le(place(c, where)));
      ADD_FAILURE() << fmt::format("U+{:04X} at place {} was read", static_cast<unsigned>(c),
                                   where);
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(fmt::format("U+{:04X}", static_cast<unsigned>(c))),
                std::string::npos)
          << e.what();
    }
  };
  for (int where = 0; where < 7; ++where) refused(0, where);
  for (char32_t c : controls) {
    SCOPED_TRACE(fmt::format("U+{:04X}", static_cast<unsigned>(c)));
    for (int where = 0; where < 4; ++where) refused(c, where);
    std::string u8;
    encode_utf8(c, u8);
    const RegExport text = read_reg_export(utf16le(place(c, 4)));
    ASSERT_EQ(text.keys.size(), 1u);
    const RegExportValue want{"v", 1,
                              sz(u"a" + std::u16string(1, static_cast<char16_t>(c)) + u"b")};
    EXPECT_EQ(text.keys[0].values, std::vector<RegExportValue>{want});
    EXPECT_EQ(read_reg_export(utf16le(place(c, 5))).keys[0].values.at(0).name, "a" + u8 + "b");
    EXPECT_EQ(read_reg_export(utf16le(place(c, 6))).keys.at(0).path, "HKCU\\Software\\X" + u8);
  }
  // Letters beyond ASCII that are no control characters stay as they are.
  for (char32_t c : {U' ', U'\u00A0', U'\u00FF', U'\u200B', U'\uFEFF', U'\uFFFD', U'\U0001F600'}) {
    EXPECT_NO_THROW(read_reg_export(utf16le(place(c, 4))))
        << fmt::format("U+{:04X}", static_cast<unsigned>(c));
  }
}

// A stream that yields a valid export head, then blanks without end inside
// a quoted text that its last two bytes close, counting what is taken from
// it.
class EndlessExport : public std::streambuf {
 public:
  explicit EndlessExport(std::size_t limit) : limit_(limit) {
    head_ = utf16le(kHeader + U"[HKEY_CURRENT_USER\\Software\\X]\r\n\"v\"=\"");
    tail_ = utf16le(U"\"").substr(2);
    chunk_.resize(1 << 16);
    for (std::size_t i = 0; i < chunk_.size(); i += 2) {
      chunk_[i] = ' ';
      chunk_[i + 1] = '\0';
    }
  }
  std::size_t taken() const { return taken_; }
  std::size_t head_size() const { return head_.size(); }

 protected:
  int_type underflow() override {
    if (taken_ >= limit_) return traits_type::eof();
    const std::size_t left = limit_ - taken_;
    std::string& from = taken_ == 0 ? head_ : left == tail_.size() ? tail_ : chunk_;
    const std::size_t n = std::min(from.size(), &from == &chunk_ ? left - tail_.size() : left);
    setg(from.data(), from.data(), from.data() + n);
    taken_ += n;
    return traits_type::to_int_type(from[0]);
  }

 private:
  std::size_t limit_, taken_ = 0;
  std::string head_, tail_, chunk_;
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
  const RegExport read_at_bound = read_reg_export(in2);
  ASSERT_EQ(read_at_bound.keys.size(), 1u);
  EXPECT_EQ(read_at_bound.keys[0].path, "HKCU\\Software\\X");
  ASSERT_EQ(read_at_bound.keys[0].values.size(), 1u);
  EXPECT_EQ(read_at_bound.keys[0].values[0].data.size(),
            REG_EXPORT_MAX_BYTES - at_bound.head_size());

  EndlessExport one_more(REG_EXPORT_MAX_BYTES + 2);
  std::istream in3(&one_more);
  EXPECT_THROW(read_reg_export(in3), std::invalid_argument);
  EXPECT_THROW(read_reg_export(std::string(REG_EXPORT_MAX_BYTES + 2, ' ')), std::invalid_argument);
}

}  // namespace
}  // namespace vantrel
