// The key export and its undo against the real registry and the real reg.exe
// export (under Wine here): a genuine export comes back byte for byte, a
// planted one imports nothing, also one that reg.exe would read differently
// from the check or that is swapped after it, and a key whose export could
// not come back is not deleted.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <tuple>

#include "sysaccess/text_util.h"
#include "sysaccess/win_backend.h"
#include "sysaccess/win_process.h"
#include "sysaccess/win_util.h"
#include "testing/temp_dir.h"
#include "tweakactions/registry_actions.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

const MachineFacts kCtx = simulated_facts();

const wchar_t* const kRun = LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";
const wchar_t* const kPlanted = L"VantrelPlanted";

// Every key of the tree below `sub` of HKCU, each with its values as the
// registry holds them: type and bytes.
using RawTree = std::map<std::wstring, std::map<std::wstring, std::pair<DWORD, std::string>>>;

void read_tree(HKEY root, const std::wstring& sub, RawTree& out) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, sub.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS) return;
  auto& values = out[sub];
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD name_len = 16384, type = 0, size = 0;
    if (RegEnumValueW(k, i, name, &name_len, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      break;
    }
    std::string data(size, '\0');
    name_len = 16384;
    RegEnumValueW(k, i, name, &name_len, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                  &size);
    data.resize(size);
    values[std::wstring(name, name_len)] = {type, data};
  }
  std::vector<std::wstring> kids;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD len = 256;
    if (RegEnumKeyExW(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    kids.emplace_back(name, len);
  }
  RegCloseKey(k);
  for (const auto& kid : kids) read_tree(root, sub + L"\\" + kid, out);
}

RawTree tree(const std::wstring& sub) {
  RawTree out;
  read_tree(HKEY_CURRENT_USER, sub, out);
  return out;
}

bool planted_run_value() {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRun, 0, KEY_READ | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS) {
    return false;
  }
  const bool found =
      RegQueryValueExW(k, kPlanted, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(k);
  return found;
}

void remove_planted_run_value() {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRun, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &k) ==
      ERROR_SUCCESS) {
    RegDeleteValueW(k, kPlanted);
    RegCloseKey(k);
  }
}

std::string utf16le(const std::u16string& text) {
  std::string out;
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

void set_raw(HKEY k, const wchar_t* name, DWORD type, const std::string& data) {
  ASSERT_EQ(RegSetValueExW(k, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
}

// A tree of its own under HKCU\Software\VantrelTest for each test, with
// values of every type; removed at the end, with the planted Run value.
class WinKeyExport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    base_ = LR"(Software\VantrelTest\)" + std::to_wstring(rd()) + L"_" + std::to_wstring(rd());
    sub_ = base_ + LR"(\Gone)";
    path_ = "HKCU\\" + win::narrow(sub_);
    make_tree();
    before_ = tree(sub_);
    ASSERT_EQ(before_.size(), 3u);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
    remove_planted_run_value();
  }

  void make_tree() {
    RegDeleteTreeW(HKEY_CURRENT_USER, sub_.c_str());
    HKEY k = nullptr, inner = nullptr, empty = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, sub_.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const std::string sz =
        utf16le(u"a \"quoted\" \\ text\twith a tab, \u00e9 \u20ac") + '\0' + '\0';
    set_raw(k, L"sz", REG_SZ, sz);
    set_raw(k, L"", REG_SZ, utf16le(u"default") + std::string(2, '\0'));
    set_raw(k, L"empty sz", REG_SZ, std::string(2, '\0'));
    // reg.exe writes control characters inside quotes raw.
    set_raw(k, L"controls \u0001\u001b\u0080", REG_SZ,
            utf16le(u"\u0001 \u001b[31m \u0080 \u009f \u007f") + std::string(2, '\0'));
    set_raw(k, L"name \"with\" = \\ and \u00fc", REG_DWORD, std::string("\x01\x00\x00\x00", 4));
    set_raw(k, L"expand", REG_EXPAND_SZ, utf16le(u"%SystemRoot%\\x") + std::string(2, '\0'));
    set_raw(k, L"multi", REG_MULTI_SZ,
            utf16le(u"one") + std::string(2, '\0') + utf16le(u"two") + std::string(4, '\0'));
    set_raw(k, L"dword", REG_DWORD, std::string("\xEF\xBE\xAD\xDE", 4));
    set_raw(k, L"big endian", REG_DWORD_BIG_ENDIAN, std::string("\xDE\xAD\xBE\xEF", 4));
    set_raw(k, L"qword", REG_QWORD, std::string("\xEF\xCD\xAB\x89\x67\x45\x23\x01", 8));
    set_raw(k, L"none", REG_NONE, std::string("\x00\x01", 2));
    set_raw(k, L"resource list", REG_RESOURCE_LIST, std::string("\x01\x02\x03", 3));
    set_raw(k, L"odd type", 0x12345, std::string("\xFF", 1));
    std::string long_bin;
    for (int i = 0; i < 300; ++i) long_bin += static_cast<char>(i);
    set_raw(k, L"long binary", REG_BINARY, long_bin);  // continued over many lines
    set_raw(k, L"empty binary", REG_BINARY, "");
    ASSERT_EQ(RegCreateKeyExW(k, L"Inner \u00df", 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &inner, nullptr),
              ERROR_SUCCESS);
    set_raw(inner, L"text", REG_SZ,
            utf16le(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Not a key]") + std::string(2, '\0'));
    ASSERT_EQ(RegCreateKeyExW(inner, L"empty", 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &empty, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(empty);
    RegCloseKey(inner);
    RegCloseKey(k);
  }

  // Exports and deletes the tree as the action does; the export file.
  fs::path export_and_delete(const RegDelKey& d, Record& bk) {
    bk = d.backup(b_, kCtx);
    d.apply(b_, kCtx, bk);
    EXPECT_FALSE(b_.key_exists(path_));
    return path_from_utf8(bk["file"].get<std::string>());
  }

  std::wstring base_, sub_;
  std::string path_;
  RawTree before_;
  WinBackend b_;
};

// The genuine path: the whole tree, control characters in texts and names
// included, is deleted and comes back byte for byte, and nothing is left
// beside the export.
TEST_F(WinKeyExport, GenuineExportComesBackByteForByte) {
  test::TempDir tmp;
  RegDelKey d(path_);
  Record bk;
  const fs::path file = export_and_delete(d, bk);
  const std::string exported = read_bytes(file);
  d.revert(b_, kCtx, bk);
  EXPECT_EQ(tree(sub_), before_);
  EXPECT_EQ(read_bytes(file), exported);
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(file.parent_path())) left.push_back(e.path());
  EXPECT_EQ(left, std::vector<fs::path>{file});
}

// Planted exports that a check of the file alone might pass: reg.exe must
// import none of them, and the Run key gains nothing.
TEST_F(WinKeyExport, PlantedExportsImportNothing) {
  const std::u16string run_section =
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
      u"\"VantrelPlanted\"=\"C:\\\\planted.exe\"\r\n";
  const struct Case {
    const char* what;
    std::string tail;    // added to the genuine export
    bool reg_reads_run;  // reg.exe, given the file itself, writes the Run value
    const char* message;
  } cases[] = {
      // reg.exe drops what is left of its buffer at the U+0000 and reads the
      // section after the blanks as a line of its own.
      {"a U+0000 and 4 Ki blanks before a Run section on one line",
       utf16le(std::u16string(1, u'\0') + std::u16string(4096, u' ') + run_section), true,
       "cannot be read as a key export"},
      {"the same with 8 Ki blanks",
       utf16le(std::u16string(1, u'\0') + std::u16string(8192, u' ') + run_section), true,
       "cannot be read as a key export"},
      {"an escape before a Run section", utf16le(u"\x1b" + run_section), false,
       "cannot be read as a key export"},
      {"a Run section", utf16le(run_section), true, "which is not"},
      {"blanks beyond the bound of outside files",
       utf16le(std::u16string(8u << 20, u' ') + u"\r\n"), false, "cannot be read as a key export"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    make_tree();
    RegDelKey d(path_);
    Record bk;
    const fs::path file = export_and_delete(d, bk);
    write_bytes(file, read_bytes(file) + c.tail);
    if (c.reg_reads_run) {
      // reg.exe itself imports what the file holds after the planted part,
      // so the file is a real threat and not one that reg.exe refuses anyway.
      const CmdResult r = b_.run(Command::list(
          {system_tool("reg.exe"), "import", win::narrow(file.wstring()), "/reg:64"}));
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_TRUE(planted_run_value());
      remove_planted_run_value();
      b_.key_delete_tree(path_);
    }
    try {
      d.revert(b_, kCtx, bk);
      ADD_FAILURE() << "imported";
    } catch (const BackendError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("nothing was imported"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(planted_run_value());
    EXPECT_FALSE(b_.key_exists(path_));
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
      (void)e;
      ++files;
    }
    EXPECT_EQ(files, 1u);
  }
}

// Someone who can write to the data folder swaps the backups folder after
// the check, so that any later open of an export by name finds a planted
// one. The import opens nothing again and starts no program: the tree comes
// back as it was and the Run key gains nothing.
TEST_F(WinKeyExport, BackupsSwappedAfterTheCheckChangeNothing) {
  RegDelKey d(path_);
  Record bk;
  const fs::path file = export_and_delete(d, bk);
  const fs::path folder = file.parent_path();
  const fs::path moved =
      folder.parent_path() / ("backups.moved." + std::to_string(GetCurrentProcessId()));
  const std::string planted =
      "\xFF\xFE" +
      utf16le(
          u"Windows Registry Editor Version 5.00\r\n\r\n"
          u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
          u"\"VantrelPlanted\"=\"C:\\\\planted.exe\"\r\n");
  bool swapped = false;
  // The planted export under the name of the export and of every file of
  // that folder that a started program is handed.
  const auto swap = [&](const std::vector<std::string>& args) {
    if (swapped) return;
    swapped = true;
    fs::rename(folder, moved);
    fs::create_directory(folder);
    write_bytes(folder / file.filename(), planted);
    for (const auto& a : args) {
      const fs::path named = win::widen(a);
      std::error_code ec;
      if (named.has_parent_path() && fs::equivalent(named.parent_path(), folder, ec)) {
        write_bytes(named, planted);
      }
    }
  };
  struct PutBack {
    fs::path folder, moved;
    ~PutBack() {
      std::error_code ec;
      if (!fs::exists(moved, ec)) return;
      fs::remove_all(folder, ec);
      fs::rename(moved, folder, ec);
    }
  } put_back{folder, moved};

  std::vector<std::string> started;
  WinBackendOptions opt;
  opt.start = [&, tools = opt.tools](const Command& c, double timeout) {
    started.push_back(c.joined());
    swap(c.argv());
    return win::run_process(c, timeout, tools);
  };
  const auto create = opt.reg.create;
  opt.reg.create = [&, create](RegCalls::Key root, const std::string& sub, std::uint32_t access,
                               RegCalls::Key* out) {
    swap({});
    return create(root, sub, access, out);
  };
  WinBackend b(opt);
  d.revert(b, kCtx, bk);
  EXPECT_TRUE(swapped);
  EXPECT_TRUE(started.empty()) << started.front();
  EXPECT_FALSE(planted_run_value());
  EXPECT_EQ(tree(sub_), before_);
}

// Texts that reg.exe writes but that no reader can take back exactly (here
// a lone UTF-16 surrogate, which has no UTF-8 form): the apply refuses to
// delete the key, names the reason, and the tree stays as it was.
TEST_F(WinKeyExport, KeyWhoseExportCannotBeReadIsNotDeleted) {
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, sub_.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k),
            ERROR_SUCCESS);
  set_raw(k, L"lone surrogate", REG_SZ,
          utf16le(u"a") + std::string("\x00\xD8", 2) + std::string(2, '\0'));
  RegCloseKey(k);
  const RawTree before = tree(sub_);
  RegDelKey d(path_);
  Record bk = d.backup(b_, kCtx);
  try {
    d.apply(b_, kCtx, bk);
    ADD_FAILURE() << "deleted";
  } catch (const BackendError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind(path_ + " was not deleted, since undo could not put its export back: ", 0),
              0u)
        << what;
    EXPECT_NE(what.find("UTF-16"), std::string::npos) << what;
  }
  EXPECT_EQ(tree(sub_), before);
}

}  // namespace
}  // namespace vantrel
