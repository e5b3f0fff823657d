// The Windows backend against the real registry API and real processes (run
// under Wine on Linux). Refusals that Wine cannot produce go through the
// registry call table.
#include "sysaccess/win_backend.h"

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "sysaccess/platform.h"
#include "sysaccess/system_info.h"
#include "sysaccess/win_security.h"
#include "sysaccess/win_util.h"
#include "testing/files.h"
#include "testing/junction.h"
#include "testing/temp_dir.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// With a null module handle, GetModuleFileNameW gives the path of the running test program. On
// success `n` counts the characters without the closing NUL, so the text is built from exactly `n`
// of them, and parent_path drops the program's own name.
fs::path own_folder() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return fs::path(std::wstring(buf, n)).parent_path();
}

// The helper program must lie beside the test program. Its first argument picks what it does
// (echo, exit, streams, sleep and so on), so one executable serves the command tests below.
std::string helper() { return win::narrow((own_folder() / "vantrel_echo_args.exe").wstring()); }

// The scripted fakes of vantrel_win_fakes, handed to the backend as its tool
// folder.
fs::path fake_tools() { return own_folder() / "fake-tools"; }

// Wine neither enforces nor keeps file permissions on a Linux file system.
bool under_wine() {
  // Wine's ntdll exports wine_get_version and the one of Windows does not, so finding the export
  // answers the question without reading a version.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The C runtime keeps its own copy of the environment, which SetEnvironmentVariableW does not
// change. Setting both means that getenv, GetEnvironmentVariableW and child processes see one
// value. An empty `value` removes the variable from the runtime's copy.
void set_env(const char* name, const std::string& value) {
  SetEnvironmentVariableW(win::widen(name).c_str(), win::widen(value).c_str());
  _putenv_s(name, value.c_str());
}

// A key of its own under HKCU\Software for each test, removed at the end.
class WinRegistry : public ::testing::Test {
 protected:
  // Two random numbers keep apart test runs at the same time and keys left by a run that was cut
  // off. The key itself is not created here; a test makes it with its first write or key_create.
  void SetUp() override {
    std::random_device rd;
    sub_ = R"(Software\VantrelTest\)" + std::to_string(rd()) + "_" + std::to_string(rd());
    root_ = R"(HKCU\)" + sub_;
  }
  // Cleans up through the Win32 call, not through the backend, so a broken key_delete_tree cannot
  // leave keys behind unnoticed. The result is ignored because a test may never have made its key.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, win::widen(sub_).c_str()); }
  std::string p(const std::string& rel) const { return root_ + "\\" + rel; }

  // The same key in two spellings: `sub_` is relative to HKEY_CURRENT_USER for direct Win32 calls,
  // `root_` carries the short hive name that the backend takes.
  std::string sub_, root_;
  // Works with the real registry calls. Tests that build a second backend with replaced calls use
  // this one to prepare keys and to look at the true state afterwards.
  WinBackend b_;
};

// Writes each case under its own value name into one key and reads it back. What is read may
// differ from what was written: an absent value (monostate) is stored as 0 for a DWORD and as the
// empty text for REG_SZ, and an empty binary value comes back as monostate.
TEST_F(WinRegistry, EveryValueTypeRoundTrips) {
  struct Case {
    const char* name;
    RegData written;
    std::uint32_t type;
    RegData read;  // what comes back
  };
  // The lists with empty texts are the delicate ones. In the stored form a double NUL normally
  // marks the end of the list, yet {"", "b", "", ""} has to come back with all four entries, so a
  // reader may not stop at the first empty text. The last case, with the empty name, is the key's
  // default value.
  const Case cases[] = {
      {"dword", std::uint64_t{1}, REG_DWORD_T, std::uint64_t{1}},
      {"dword_max", std::uint64_t{0xFFFFFFFF}, REG_DWORD_T, std::uint64_t{0xFFFFFFFF}},
      {"dword_none", std::monostate{}, REG_DWORD_T, std::uint64_t{0}},
      {"qword_max", std::uint64_t{0xFFFFFFFFFFFFFFFFull}, REG_QWORD_T,
       std::uint64_t{0xFFFFFFFFFFFFFFFFull}},
      {"sz", std::string("h\xC3\xA9llo w\xE2\x82\xAC"), REG_SZ_T,
       std::string("h\xC3\xA9llo w\xE2\x82\xAC")},
      {"sz_none", std::monostate{}, REG_SZ_T, std::string()},
      {"expand", std::string(R"(%SystemRoot%\Temp)"), REG_EXPAND_SZ_T,
       std::string(R"(%SystemRoot%\Temp)")},
      {"multi", std::vector<std::string>{"a", "b c"}, REG_MULTI_SZ_T,
       std::vector<std::string>{"a", "b c"}},
      {"multi_empty", std::vector<std::string>{}, REG_MULTI_SZ_T, std::vector<std::string>{}},
      {"multi_empty_last", std::vector<std::string>{"a", ""}, REG_MULTI_SZ_T,
       std::vector<std::string>{"a", ""}},
      {"multi_one_empty", std::vector<std::string>{""}, REG_MULTI_SZ_T,
       std::vector<std::string>{""}},
      {"multi_empties_inside", std::vector<std::string>{"", "b", "", ""}, REG_MULTI_SZ_T,
       std::vector<std::string>{"", "b", "", ""}},
      {"binary", Bytes{0x01, 0xab, 0xff, 0x00}, REG_BINARY_T, Bytes{0x01, 0xab, 0xff, 0x00}},
      {"binary_empty", Bytes{}, REG_BINARY_T, std::monostate{}},
      {"none_type", Bytes{0x07}, 0, Bytes{0x07}},
      {"", std::string("default value"), REG_SZ_T, std::string("default value")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b_.reg_set(root_, c.name, c.written, c.type);
    auto v = b_.reg_get(root_, c.name);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, c.type);
    EXPECT_EQ(v->data, c.read);
  }
  // An existing value is replaced, type included; names ignore letter case.
  b_.reg_set(root_, "DWORD", std::string("now text"), REG_SZ_T);
  // "DWORD" and "dword" are one value to the registry. The write above therefore replaced the
  // number from the first case, and its type with it, instead of adding a second value.
  EXPECT_EQ(b_.reg_get(root_, "dword"), (RegValue{std::string("now text"), REG_SZ_T}));
}

// The bytes a text list is stored as, and how values written by other
// programs in unusual forms read.
TEST_F(WinRegistry, StoredBytesAndRawWrittenForms) {
  // Reads the stored bytes past the backend's own decoding. The first query has no buffer and only
  // reports the size in `n`, the second fills a buffer of that size. The key is opened in the
  // 64-bit view, the one the backend uses.
  auto raw = [&](const std::string& name) {
    HKEY k = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, win::widen(sub_).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &k);
    DWORD type = 0, n = 0;
    RegQueryValueExW(k, win::widen(name).c_str(), nullptr, &type, nullptr, &n);
    Bytes b(n);
    RegQueryValueExW(k, win::widen(name).c_str(), nullptr, &type, b.data(), &n);
    RegCloseKey(k);
    return b;
  };
  // On Windows wchar_t is one UTF-16 unit of two bytes, low byte first, which is how the registry
  // stores text. No closing NUL is added, so each expectation spells out its own NULs.
  auto utf16 = [](const std::wstring& w) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(w.data());
    return Bytes(p, p + w.size() * 2);
  };
  b_.key_create(root_);
  // Each text with its NUL, then one NUL for the list.
  b_.reg_set(root_, "m1", std::vector<std::string>{"a", ""}, REG_MULTI_SZ_T);
  // The text "a" gives a and NUL, the empty text gives a NUL, the list end one more: four units.
  // The length is passed to wstring because the literal alone would be cut at its first NUL.
  EXPECT_EQ(raw("m1"), utf16(std::wstring(L"a\0\0\0", 4)));
  b_.reg_set(root_, "m2", std::vector<std::string>{""}, REG_MULTI_SZ_T);
  // One empty text is its NUL plus the list's NUL, two units. The empty list below is a single
  // NUL, and this difference is what lets the two be told apart when they are read.
  EXPECT_EQ(raw("m2"), utf16(std::wstring(L"\0\0", 2)));
  b_.reg_set(root_, "m3", std::vector<std::string>{}, REG_MULTI_SZ_T);
  EXPECT_EQ(raw("m3"), utf16(std::wstring(L"\0", 1)));

  // 100 KiB with a changing pattern: index 37 holds 259 mod 256, which is 3. A byte lost or
  // shifted while the query buffer grows would show up in the comparison, which a block of equal
  // bytes would hide.
  Bytes big(100 * 1024);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  struct Case {
    const char* name;
    DWORD type;
    Bytes data;
    RegData read;
  };
  // Forms that other programs may leave behind. In the odd-length text the bytes 'a', 0 make one
  // unit and the lone 'b' is only half of one, so it is dropped. A list without its closing NULs
  // still yields its last text, and a number of zero length reads as 0.
  const Case cases[] = {
      {"dword_empty", REG_DWORD, {}, std::uint64_t{0}},
      {"qword_empty", REG_QWORD, {}, std::uint64_t{0}},
      {"sz_no_nul", REG_SZ, utf16(L"abc"), std::string("abc")},
      {"sz_odd_byte", REG_SZ, Bytes{'a', 0, 'b'}, std::string("a")},
      {"multi_no_nuls", REG_MULTI_SZ, utf16(std::wstring(L"a\0b", 3)),
       std::vector<std::string>{"a", "b"}},
      {"multi_one_nul", REG_MULTI_SZ, utf16(std::wstring(L"a\0b\0", 4)),
       std::vector<std::string>{"a", "b"}},
      {"multi_zero_length", REG_MULTI_SZ, {}, std::vector<std::string>{}},
      {"binary_100k", REG_BINARY, big, big},
      {"sz_100k", REG_SZ, utf16(std::wstring(50000, L'x')), std::string(50000, 'x')},
  };
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, win::widen(sub_).c_str(), 0,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, &k),
            ERROR_SUCCESS);
  // These go in through RegSetValueExW directly because reg_set would add the NULs and sizes that
  // the cases leave out.
  for (const auto& c : cases) {
    RegSetValueExW(k, win::widen(c.name).c_str(), 0, c.type, c.data.data(),
                   static_cast<DWORD>(c.data.size()));
  }
  RegCloseKey(k);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = b_.reg_get(root_, c.name);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, c.type);
    EXPECT_EQ(v->data, c.read);
  }
}

// Absence is an ordinary answer for the reading and deleting calls: none, false, an empty list, or
// nothing done. Only a path whose hive is unknown is an error.
TEST_F(WinRegistry, MissingKeysAndValuesAreAnswers) {
  b_.key_create(p("present"));
  EXPECT_TRUE(b_.key_exists(p("present")));
  EXPECT_TRUE(b_.key_exists("HKLM"));
  EXPECT_TRUE(b_.key_exists("hkcu"));
  EXPECT_FALSE(b_.key_exists(p("absent")));
  EXPECT_EQ(b_.reg_get(p("present"), "nothing"), std::nullopt);
  EXPECT_EQ(b_.reg_get(p(R"(absent\deeper)"), "x"), std::nullopt);
  EXPECT_NO_THROW(b_.reg_del_value(p("present"), "nothing"));
  EXPECT_NO_THROW(b_.reg_del_value(p("absent"), "nothing"));
  EXPECT_NO_THROW(b_.key_delete_tree(p("absent")));
  EXPECT_TRUE(b_.subkeys(p("absent")).empty());
  // A missing key counts as not empty. True would claim that a key is there and holds nothing, so
  // callers can rely on true meaning that the key exists.
  EXPECT_FALSE(b_.key_is_empty(p("absent")));
  EXPECT_FALSE(b_.tree_has_values(p("absent")));

  b_.reg_set(p("present"), "v", std::uint64_t{5}, REG_DWORD_T);
  b_.reg_del_value(p("present"), "v");
  EXPECT_EQ(b_.reg_get(p("present"), "v"), std::nullopt);

  // Only the short hive names are taken, so even the correct long form HKEY_LOCAL_MACHINE is
  // refused. The error is invalid_argument for each operation, so a mistyped hive cannot pass for
  // a missing key.
  for (const char* bad : {R"(HKEY_LOCAL_MACHINE\SOFTWARE)", R"(HKXX\A)"}) {
    EXPECT_THROW(b_.key_exists(bad), std::invalid_argument);
    EXPECT_THROW(b_.reg_get(bad, "x"), std::invalid_argument);
    EXPECT_THROW(b_.key_delete_tree(bad), std::invalid_argument);
    EXPECT_THROW(b_.subkeys(bad), std::invalid_argument);
  }
}

TEST_F(WinRegistry, SetCreatesMissingKeysAndFirstMissingFindsTheTop) {
  std::string deep = p(R"(one\two\three)");
  b_.key_create(p("one"));
  // Only `one` exists on the way down to one\two\three, so the topmost missing key is one\two. It
  // is not the full path that was asked about.
  EXPECT_EQ(first_missing(b_, deep), p(R"(one\two)"));
  b_.reg_set(deep, "v", std::uint64_t{1}, REG_DWORD_T);
  EXPECT_EQ(b_.reg_get(deep, "v"), (RegValue{std::uint64_t{1}, REG_DWORD_T}));
  EXPECT_EQ(first_missing(b_, deep), std::nullopt);
  // The caller's letter case comes back as written.
  std::string lower = "hkcu\\" + sub_ + R"(\one\New\x)";
  EXPECT_EQ(first_missing(b_, lower), "hkcu\\" + sub_ + R"(\one\New)");
}

TEST_F(WinRegistry, ValueOfTheWrongFormIsRefusedAfterTheKeysAreMade) {
  // Each pair fits a different type than the one named. 0x100000000 is the DWORD maximum
  // 0xFFFFFFFF plus one, so a number of the right kind is refused for its size alone, not cut to
  // 0.
  for (auto [value, type] :
       std::vector<std::pair<RegData, std::uint32_t>>{{std::string("1"), REG_DWORD_T},
                                                      {std::uint64_t{0x100000000ull}, REG_DWORD_T},
                                                      {std::uint64_t{1}, REG_BINARY_T},
                                                      {std::string("x"), REG_MULTI_SZ_T},
                                                      {std::vector<std::string>{"x"}, REG_SZ_T}}) {
    try {
      b_.reg_set(p(R"(made\here)"), "v", value, type);
      ADD_FAILURE() << "accepted type " << type;
    } catch (const BackendError&) {
      ADD_FAILURE() << "a form error must not read as a refusal";
    } catch (const std::invalid_argument&) {
    }
  }
  // The keys are created before the value is converted, so they stay although the call threw; the
  // value itself was never written.
  EXPECT_TRUE(b_.key_exists(p(R"(made\here)")));
  EXPECT_EQ(b_.reg_get(p(R"(made\here)"), "v"), std::nullopt);
}

// Separates the three questions about a key. subkeys names direct children only, key_is_empty
// counts children and values of the key itself, and tree_has_values ignores bare keys but looks at
// every depth. The names are sorted first so that the test does not depend on the order of
// enumeration.
TEST_F(WinRegistry, SubkeysEmptinessAndValuesInTheTree) {
  b_.key_create(p(R"(t\a\deep)"));
  b_.key_create(p(R"(t\b)"));
  auto subs = b_.subkeys(p("t"));
  std::sort(subs.begin(), subs.end());
  EXPECT_EQ(subs, (std::vector<std::string>{"a", "b"}));

  EXPECT_TRUE(b_.key_is_empty(p(R"(t\b)")));
  EXPECT_FALSE(b_.key_is_empty(p(R"(t\a)")));  // one subkey, no values
  EXPECT_FALSE(b_.tree_has_values(p("t")));
  b_.reg_set(p(R"(t\b)"), "", std::string("default"), REG_SZ_T);
  EXPECT_FALSE(b_.key_is_empty(p(R"(t\b)")));  // the default value counts
  b_.reg_del_value(p(R"(t\b)"), "");
  b_.reg_set(p(R"(t\a\deep)"), "v", std::uint64_t{0}, REG_DWORD_T);
  // The value sits two levels below `t` and still counts, and it does so although its data is 0.
  // The branch t\b lost its default value just above, so alone it has none.
  EXPECT_TRUE(b_.tree_has_values(p("t")));
  EXPECT_FALSE(b_.tree_has_values(p(R"(t\b)")));
}

// RegDeleteKeyExW refuses a key that still has subkeys, so t\a\a1\a2 has to go before t\a\a1 and
// so on upwards. The sibling `keep` shows that the deletion does not reach beside the tree.
TEST_F(WinRegistry, TreeDeleteGoesDepthFirstAndRefusesAHive) {
  b_.reg_set(p(R"(t\a\a1\a2)"), "v", std::uint64_t{1}, REG_DWORD_T);
  b_.reg_set(p(R"(t\b)"), "v", std::string("x"), REG_SZ_T);
  b_.key_create(p(R"(t\c\c1)"));
  b_.key_create(p("keep"));
  b_.key_delete_tree(p("t"));
  EXPECT_FALSE(b_.key_exists(p("t")));
  EXPECT_TRUE(b_.key_exists(p("keep")));

  // A trailing backslash, single or double, still leaves no subkey and must not slip past the
  // check for a hive alone. The check of `keep` after the loop shows that the refusal came before
  // any deletion.
  for (const char* hive : {"HKCU", R"(hkcu\)", R"(HKCU\\)"}) {
    try {
      b_.key_delete_tree(hive);
      ADD_FAILURE() << hive;
    } catch (const BackendError& e) {
      EXPECT_THAT(e.what(), HasSubstr("whole registry hive"));
    }
  }
  EXPECT_TRUE(b_.key_exists(p("keep")));
}

// The real calls, with the ones a test names replaced.
RegCalls calls_with(const std::function<void(RegCalls&, const RegCalls&)>& change) {
  // Hands out the table to change and the untouched real one, so that a replacement can pass on
  // the calls it does not care about. Replacements must capture `real` by copy: it is a local that
  // is gone once the table is returned.
  RegCalls real = RegCalls::system();
  RegCalls c = real;
  change(c, real);
  return c;
}

// The sizes are compared first because the subtraction is unsigned. For "a" and "locked", 1 - 6
// would wrap to a huge position and compare would throw.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(WinRegistry, RefusedAccessFollowsTheRules) {
  WinBackendOptions opt;
  // Refusals are tied to names: a subkey path ending in "locked" fails at open and create, a value
  // called "Protected" fails at the write. Everything else reaches the real registry, so both
  // stages of reg_set can be refused separately.
  opt.reg = calls_with([&](RegCalls& c, const RegCalls& real) {
    c.create = [real](RegCalls::Key root, const std::string& sub, std::uint32_t access,
                      RegCalls::Key* out) -> long {
      if (ends_with(sub, "locked")) return ERROR_ACCESS_DENIED;
      return real.create(root, sub, access, out);
    };
    c.open = [real](RegCalls::Key root, const std::string& sub, std::uint32_t access,
                    RegCalls::Key* out) -> long {
      if (ends_with(sub, "locked")) return ERROR_ACCESS_DENIED;
      return real.open(root, sub, access, out);
    };
    c.set = [real](RegCalls::Key key, const std::string& name, std::uint32_t type,
                   const Bytes& data) -> long {
      if (name == "Protected") return ERROR_ACCESS_DENIED;
      return real.set(key, name, type, data);
    };
  });
  WinBackend b(opt);
  std::string locked = p("locked");

  // Checks the whole message and the attached cause. rethrow_if_nested simply returns when nothing
  // is nested, so reaching the line after it means that the system_error was lost on the way.
  auto expect_denied = [](const std::function<void()>& f, const std::string& message) {
    try {
      f();
      ADD_FAILURE() << "no error for " << message;
    } catch (const BackendError& e) {
      EXPECT_EQ(std::string(e.what()), message);
      try {
        std::rethrow_if_nested(e);
        ADD_FAILURE() << "no cause attached";
      } catch (const std::system_error& cause) {
        EXPECT_EQ(cause.code().value(), ERROR_ACCESS_DENIED);
      }
    }
  };
  // Refused at the open and refused at the write read the same.
  expect_denied([&] { b.reg_set(locked, "Name", std::uint64_t{1}, REG_DWORD_T); },
                "Access denied writing " + locked + R"(\Name)");
  expect_denied([&] { b.reg_set(p("open"), "Protected", std::uint64_t{1}, REG_DWORD_T); },
                "Access denied writing " + p("open") + R"(\Protected)");

  // A refusal proves that there is something to refuse, so the key is reported as existing, where
  // a missing key gives false.
  EXPECT_TRUE(b.key_exists(locked));
  // These operations let the system_error through unchanged. BackendError has its own handler in
  // front, so that a wrapped refusal is reported as such and not mixed up with the plain error
  // expected here.
  for (auto op : std::vector<std::function<void()>>{
           [&] { b.reg_get(locked, "x"); }, [&] { b.key_create(locked); },
           [&] { b.reg_del_value(locked, "x"); }, [&] { b.subkeys(locked); },
           [&] { b.key_is_empty(locked); }}) {
    try {
      op();
      ADD_FAILURE() << "refusal not passed up";
    } catch (const BackendError&) {
      ADD_FAILURE() << "only reg_set turns a refusal into BackendError";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), ERROR_ACCESS_DENIED);
      EXPECT_THAT(e.what(), HasSubstr("[WinError 5]"));
    }
  }
}

TEST_F(WinRegistry, RefusedAccessMessageNamesPathAndValue) {
  // Every create is refused before it reaches the registry, so the HKLM path in this test is never
  // touched. The message repeats the caller's path, lower-case hive included.
  WinBackendOptions opt;
  opt.reg = calls_with([](RegCalls& c, const RegCalls&) {
    c.create = [](RegCalls::Key, const std::string&, std::uint32_t, RegCalls::Key*) -> long {
      return ERROR_ACCESS_DENIED;
    };
  });
  WinBackend b(opt);
  try {
    b.reg_set(R"(hklm\SOFTWARE\Policies\Some Key)", "Value Name", std::uint64_t{1}, REG_DWORD_T);
    FAIL();
  } catch (const BackendError& e) {
    EXPECT_STREQ(e.what(), R"(Access denied writing hklm\SOFTWARE\Policies\Some Key\Value Name)");
  }
}

TEST_F(WinRegistry, TreeDeleteStopsAtARefusalAndKeepsWhatWentBefore) {
  b_.key_create(p(R"(t\a\a1)"));
  b_.key_create(p(R"(t\b\b1)"));
  WinBackendOptions opt;
  // Only the deletion of t\b\b1 is refused. With `a` handled before `b`, the branch t\a is already
  // gone at that moment, and the exception keeps t\b and `t` from being tried at all.
  opt.reg = calls_with([](RegCalls& c, const RegCalls& real) {
    c.delete_key = [real](RegCalls::Key root, const std::string& sub, std::uint32_t view) -> long {
      if (ends_with(sub, R"(\b\b1)")) return ERROR_ACCESS_DENIED;
      return real.delete_key(root, sub, view);
    };
  });
  WinBackend b(opt);
  EXPECT_THROW(b.key_delete_tree(p("t")), std::system_error);
  EXPECT_FALSE(b_.key_exists(p(R"(t\a)")));
  EXPECT_TRUE(b_.key_exists(p(R"(t\b\b1)")));
}

// A registry link at HKCU\<sub> pointing to the key whose native path is
// `target` (\Registry\Machine\...); false when links cannot be made here.
bool make_link(const std::string& sub, const std::wstring& target) {
  // A link is an ordinary key created with REG_OPTION_CREATE_LINK whose REG_LINK value
  // "SymbolicLinkValue" holds the target's native path. It is volatile, so even one that is left
  // behind does not outlive a restart.
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, win::widen(sub).c_str(), 0, nullptr,
                      REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                      KEY_ALL_ACCESS | KEY_CREATE_LINK | KEY_WOW64_64KEY, nullptr, &h,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LONG r = RegSetValueExW(h, L"SymbolicLinkValue", 0, REG_LINK,
                          reinterpret_cast<const BYTE*>(target.data()),
                          static_cast<DWORD>(target.size() * sizeof(wchar_t)));
  RegCloseKey(h);
  return r == ERROR_SUCCESS;
}

// A link inside a tree: deleting the tree deletes the link, never the key it
// points to (outside the tree, which the tree's export does not cover), and
// the tree's values are those of its own keys.
TEST_F(WinRegistry, TreeOperationsNeverFollowALink) {
  std::random_device rd;
  const std::string target_sub = R"(Software\VantrelLinkTarget_)" + std::to_string(rd());
  const std::string target = R"(HKLM\)" + target_sub;
  // The target lies in HKLM, outside the key that TearDown removes, so it needs a clean-up of its
  // own. A destructor also runs when an ASSERT or the skip leaves the test early.
  struct Cleanup {
    std::string sub;
    ~Cleanup() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, win::widen(sub).c_str()); }
  } cleanup{target_sub};
  b_.reg_set(target + R"(\inner)", "keep", std::uint64_t{1}, REG_DWORD_T);
  b_.key_create(target + R"(\empty)");
  b_.key_create(p(R"(t\own)"));
  b_.key_create(p("u"));
  const std::wstring native = L"\\Registry\\Machine\\" + win::widen(target_sub);
  if (!make_link(sub_ + R"(\t\link)", native) || !make_link(sub_ + R"(\u\link)", native + L"\\empty")) {
    GTEST_SKIP() << "registry links cannot be made here";
  }
  // Ordinary access must really pass through the link. Otherwise the checks below would hold even
  // for a deletion that follows links, because there would be nothing to follow.
  ASSERT_TRUE(b_.reg_get(p(R"(t\link\inner)"), "keep")) << "the link does not lead to its target";

  // The link's own link value counts; the target's (empty) key does not
  // decide.
  EXPECT_TRUE(b_.tree_has_values(p("u")));

  b_.key_delete_tree(p("t"));
  EXPECT_FALSE(b_.key_exists(p("t")));
  EXPECT_EQ(b_.reg_get(target + R"(\inner)", "keep"), (RegValue{std::uint64_t{1}, REG_DWORD_T}));
  b_.key_delete_tree(p(R"(u\link)"));  // a link at the top of the tree
  EXPECT_TRUE(b_.key_exists(p("u")));
  EXPECT_FALSE(b_.key_exists(p(R"(u\link)")));
  EXPECT_TRUE(b_.key_exists(target + R"(\empty)"));
}

TEST_F(WinRegistry, TreeDeleteEndsWhenAListedSubkeyCannotBeFound) {
  // A registry link whose target is gone: listed, but opens as not found.
  b_.key_create(p(R"(t\real)"));
  WinBackendOptions opt;
  opt.reg = calls_with([](RegCalls& c, const RegCalls& real) {
    // "ghost" takes index 0 on each call and the real subkeys move up by one, so asking for index
    // 1 gives the real index 0. No deletion ever makes the ghost go away, and a loop that waits
    // for index 0 to run out would not end. The deletion has to step past a subkey that it cannot
    // find.
    c.enum_key = [real](RegCalls::Key key, std::uint32_t index, std::string* name) -> long {
      if (index == 0) {
        *name = "ghost";
        return ERROR_SUCCESS;
      }
      return real.enum_key(key, index - 1, name);
    };
    c.open = [real](RegCalls::Key root, const std::string& sub, std::uint32_t access,
                    RegCalls::Key* out) -> long {
      if (ends_with(sub, "ghost")) return ERROR_FILE_NOT_FOUND;
      return real.open(root, sub, access, out);
    };
  });
  WinBackend b(opt);
  b.key_delete_tree(p("t"));
  EXPECT_FALSE(b_.key_exists(p("t")));
}

TEST_F(WinRegistry, ExportDeleteImportGivesBackTheSameValues) {
  test::TempDir tmp;
  // The quotes and backslashes must survive the escaping in the export file, and the empty name is
  // written there in a form of its own. The keys are nested so that the import also has to rebuild
  // the levels.
  const std::vector<std::tuple<std::string, std::string, RegValue>> values = {
      {"t", "dword", {std::uint64_t{0xDEADBEEF}, REG_DWORD_T}},
      {"t", "qword", {std::uint64_t{0x123456789ABCDEFull}, REG_QWORD_T}},
      {"t", "sz", {std::string("a \"quoted\" \\ text"), REG_SZ_T}},
      {"t", "", {std::string("default"), REG_SZ_T}},
      {R"(t\sub)", "expand", {std::string(R"(%SystemRoot%\x)"), REG_EXPAND_SZ_T}},
      {R"(t\sub)", "multi", {std::vector<std::string>{"one", "two"}, REG_MULTI_SZ_T}},
      {R"(t\sub\deeper)", "bin", {Bytes{0, 1, 2, 0xfe}, REG_BINARY_T}},
  };
  for (const auto& [key, name, v] : values) b_.reg_set(p(key), name, v.data, v.type);
  b_.key_create(p(R"(t\empty)"));

  fs::path file = tmp.path() / "key.reg";
  // The hive in lower case reaches reg.exe in capitals.
  EXPECT_EQ(WinBackend::_reg_exe_path("hkcu\\" + sub_ + R"(\t)"), p("t"));
  b_.export_key("hkcu\\" + sub_ + R"(\t)", file);
  b_.export_key(p("t"), file);  // over an existing file: no question asked
  ASSERT_TRUE(fs::exists(file));
  b_.key_delete_tree(p("t"));
  // Without this check, a deletion that did nothing would let the comparison below succeed on the
  // old values.
  ASSERT_FALSE(b_.key_exists(p("t")));
  b_.import_file(file, [](const std::string&) { return true; });
  for (const auto& [key, name, v] : values) {
    SCOPED_TRACE(key + "\\" + name);
    EXPECT_EQ(b_.reg_get(p(key), name), v);
  }
  // The key holds no value, so only its own key line in the export can bring it back.
  EXPECT_TRUE(b_.key_is_empty(p(R"(t\empty)")));
}

// What the import asks about: the key lines of reg.exe's own export. A
// refused key, the last one included, imports nothing.
TEST_F(WinRegistry, ImportAsksAboutTheKeysOfTheExport) {
  test::TempDir tmp;
  // The text looks just like a key line of an export. It is data, so the filter must not be asked
  // about it, and it is missing from the expected names below.
  b_.reg_set(p(R"(t\sub)"), "text", std::string("[HKEY_CURRENT_USER\\Elsewhere]"), REG_SZ_T);
  b_.reg_set(p("t"), "bin", Bytes(64, 0xAB), REG_BINARY_T);  // continued over lines
  b_.key_create(p("t\\J\xC3\xBCrgen"));
  const fs::path file = tmp.path() / "key.reg";
  b_.export_key(p("t"), file);
  b_.key_delete_tree(p("t"));
  std::vector<std::string> keys;
  try {
    // The name is recorded before the answer is given, so the first two keys are allowed and the
    // third, the last in the file, is refused. The tree must still be absent afterwards: writing
    // while asking would have created the first two keys.
    b_.import_file(file, [&](const std::string& k) {
      keys.push_back(k);
      return keys.size() < 3;
    });
    ADD_FAILURE() << "imported";
  } catch (const ImportRefused& e) {
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(e.key(), keys.back());
  }
  EXPECT_FALSE(b_.key_exists(p("t")));
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{p("t"), p("t\\J\xC3\xBCrgen"), p(R"(t\sub)")}));
}

TEST_F(WinRegistry, FailedExportAndImportRaise) {
  test::TempDir tmp;
  try {
    b_.export_key(p("absent"), tmp.path() / "x.reg");
    FAIL();
  } catch (const BackendError& e) {
    EXPECT_THAT(e.what(), StartsWith("reg export failed: "));
    EXPECT_GT(std::string(e.what()).size(), std::string("reg export failed: ").size());
  }
  // A file that is not there is refused before reg.exe starts (which, under
  // Wine, ends with 0 whatever it could not import).
  try {
    // The filter allows everything, so the refusal can only come from reading the file. No
    // particular key is to blame, hence the empty key().
    b_.import_file(tmp.path() / "missing.reg", [](const std::string&) { return true; });
    FAIL();
  } catch (const ImportRefused& e) {
    EXPECT_THAT(e.what(), StartsWith("Cannot read the key export "));
    EXPECT_FALSE(e.key());
  }
  // An unknown hive is the caller's mistake, not a failure of reg.exe, and so it is no
  // BackendError.
  EXPECT_THROW(b_.export_key(R"(HKXX\A)", tmp.path() / "y.reg"), std::invalid_argument);
}

// --- commands ---------------------------------------------------------------

TEST(WinRun, TextCommandGoesThroughTheInterpreter) {
  WinBackend b;
  // There is no blank before && because the interpreter's echo would print it as part of the text.
  // The command also shows that quotes and && reach the interpreter untouched.
  CmdResult r = b.run("echo hello&& echo \"a b\"");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "hello\n\"a b\"\n");
  EXPECT_FALSE(r.timed_out);
  EXPECT_FALSE(r.launch_failed);

  // An unknown command is the interpreter's own failure, not a start failure.
  r = b.run("vantrel_no_such_command_xyz");
  EXPECT_EQ(r.code, 9009);
  EXPECT_FALSE(r.launch_failed);
  EXPECT_THAT(r.out, HasSubstr("vantrel_no_such_command_xyz"));

  r = b.run("exit 3");
  EXPECT_EQ(r.code, 3);
}

TEST(WinRun, ListArgumentsArriveUnchanged) {
  WinBackend b;
  // A Windows process gets one command line and splits it itself, so each argument has to be
  // quoted to survive that split. An argument with a blank is wrapped in quotes, and backslashes
  // before a quote are doubled: `with space\` has to travel as "with space\\", since a single
  // backslash would escape the closing quote. The empty argument needs a pair of quotes to exist
  // at all.
  const std::vector<std::string> args = {"plain",
                                         "",
                                         "two words",
                                         "tab\there",
                                         R"(quote"inside)",
                                         R"("quoted")",
                                         R"(trail\)",
                                         R"(trail space\ )",
                                         R"(with space\)",
                                         R"(\\server\share\)",
                                         R"(back\\"slash)",
                                         R"(end quote")",
                                         R"(C:\Program Files\X\)"};
  std::vector<std::string> cmd = {helper(), "echo"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  CmdResult r = b.run(Command::list(cmd));
  ASSERT_EQ(r.code, 0) << r.out;
  std::string expected;
  for (const auto& a : args) expected += "[" + a + "]\n";
  EXPECT_EQ(r.out, expected);
}

TEST(WinRun, BareNameComesFromTheToolFolderAndExitCodesKeepAll32Bits) {
  WinBackendOptions opt;
  opt.tools = win::narrow(own_folder().wstring());
  WinBackend b(opt);
  // Found in the tool folder without a path or ".exe".
  EXPECT_EQ(b.run(Command::list({"vantrel_echo_args", "echo", "x"})).out, "[x]\n");
  // 300 does not fit in 8 bits, and 4294967295 is 0xFFFFFFFF, which a signed 32-bit number would
  // show as -1. Both must come back as the positive values the program ended with.
  EXPECT_EQ(b.run(Command::list({helper(), "exit", "300"})).code, 300);
  EXPECT_EQ(b.run(Command::list({helper(), "exit", "4294967295"})).code, 4294967295LL);
}

TEST(WinRun, ProgramThatCannotStart) {
  WinBackend b;
  CmdResult r = b.run(Command::list({"vantrel_no_such_program_xyz", "arg"}));
  EXPECT_EQ(r.code, Backend::LAUNCH_FAILED);
  EXPECT_TRUE(r.launch_failed);
  EXPECT_FALSE(r.timed_out);
  EXPECT_THAT(r.out, StartsWith("could not start vantrel_no_such_program_xyz: [WinError 2] "));
  // The system's message normally ends in a full stop and a line end, and both are expected to be
  // trimmed. The empty case is tested first because back() on an empty string is undefined.
  EXPECT_FALSE(r.out.empty() || r.out.back() == '.' || r.out.back() == '\n');
}

TEST(WinRun, OutputOrderLineEndsAndDecoding) {
  WinBackend b;
  EXPECT_EQ(b.run(Command::list({helper(), "streams"})).out, "out1\nout2\nerr1\nerr2\n");
  std::string bytes = b.run(Command::list({helper(), "bytes"})).out;
  // What is expected depends on the machine's ANSI code page. The last letter of the word is a
  // valid character in 1252 but a broken sequence when the code page is UTF-8, where it becomes
  // one U+FFFD.
  if (GetACP() == 1252) {
    EXPECT_EQ(bytes, "caf\xC3\xA9\n");
  } else if (GetACP() == CP_UTF8) {
    EXPECT_EQ(bytes, "caf\xEF\xBF\xBD\n");  // U+FFFD
  } else {
    ADD_FAILURE() << "no expectation for the ANSI code page " << GetACP() << ": " << bytes;
  }
  // Much on both streams: neither pipe may stall the other.
  CmdResult big = b.run(Command::list({helper(), "big", "300000"}), 120);
  EXPECT_EQ(big.code, 0);
  EXPECT_EQ(big.out.size(), 600000u);
  // Standard input is the null device: read to its end at once.
  EXPECT_EQ(b.run(Command::list({helper(), "stdin"}), 60).out, "0\n");
}

TEST(WinRun, ChildInheritsOnlyItsStandardHandles) {
  // TRUE makes the event inheritable, so a child that inherits everything would receive it. An
  // inherited handle has the same number in the child, which is why the helper can be given the
  // plain value and asked whether it is open there.
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE ev = CreateEventW(&sa, TRUE, FALSE, nullptr);
  ASSERT_NE(ev, nullptr);
  WinBackend b;
  std::string value = std::to_string(reinterpret_cast<uintptr_t>(ev));
  CmdResult r = b.run(Command::list({helper(), "handle", value}));
  // Closed only after the run, so that the handle is open during the whole life of the child and
  // "closed" cannot simply mean that it was gone already.
  CloseHandle(ev);
  EXPECT_EQ(r.out, "closed\n");
}

TEST(WinRun, TimeOutEndsTheWholeJob) {
  test::TempDir tmp;
  WinBackend b;
  fs::path pid_file = tmp.path() / "pid.txt";
  // The interpreter starts the sleeper: the sleeper is a grandchild that holds
  // the output pipes.
  CmdResult r = b.run("\"" + helper() + "\" sleep \"" + win::narrow(pid_file.wstring()) + "\"", 5);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "timed out");
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(r.launch_failed);
  // Proves that the sleeper ran at all. Without its process id the check below would have nothing
  // to look at.
  ASSERT_TRUE(fs::exists(pid_file)) << "the sleeper did not start in time";
  DWORD pid = 0;
  std::ifstream(pid_file) >> pid;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (h) {  // already gone and reaped is fine too
    // Ending a job does not wait for its processes to vanish, so the grandchild gets up to 30
    // seconds to disappear before it counts as still running.
    EXPECT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0) << "grandchild still running";
    CloseHandle(h);
  }

  // Thirty pings, about one second apart, run far past the limit of 2 seconds. Here the
  // interpreter waits for a system tool instead of the helper.
  r = b.run("ping -n 30 127.0.0.1", 2);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "timed out");
}

// Tells whether the process whose id is in the file is gone, waiting up to 30 seconds for it.
// Callers must check first that the file exists: with no file the id stays 0, which cannot be
// opened, and the answer would be true.
bool ended(const fs::path& pid_file) {
  DWORD pid = 0;
  std::ifstream(pid_file) >> pid;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return true;  // already gone and reaped
  bool gone = WaitForSingleObject(h, 30000) == WAIT_OBJECT_0;
  CloseHandle(h);
  return gone;
}

TEST(WinRun, ChildThatAsksToLeaveTheJobIsEndedToo) {
  test::TempDir tmp;
  WinBackend b;
  fs::path pid_file = tmp.path() / "pid.txt";
  CmdResult r = b.run(Command::list({helper(), "breakaway", win::narrow(pid_file.wstring())}), 5);
  EXPECT_TRUE(r.timed_out);
  ASSERT_TRUE(fs::exists(pid_file)) << "the sleeper did not start in time";
  EXPECT_TRUE(ended(pid_file)) << "the sleeper left the job and outlived the time-out";
}

// An elevated run started from a Downloads folder must not run a program
// planted there, nor one planted beside the executable.
TEST(WinRun, PlantedProgramsInTheCurrentFolderOrBesideUsAreNeverStarted) {
  test::TempDir tmp;
  const fs::path downloads = tmp.path() / "Downloads";
  const fs::path log_dir = tmp.path() / "planted-log";
  fs::create_directories(downloads);
  fs::create_directories(log_dir);
  // The fakes write their logs into this folder, so a file in it means that a planted copy ran,
  // whatever the command itself returned.
  set_env("VANTREL_FAKE_DIR", win::narrow(log_dir.wstring()));
  std::vector<fs::path> planted;
  for (const fs::path& dir : {downloads, own_folder()}) {
    for (const char* name : {"schtasks.exe", "sc.exe", "whoami.exe"}) {
      // Clears a copy left by a run that was cut off, because copy_file fails when the target
      // exists.
      fs::remove(dir / name);
      fs::copy_file(fake_tools() / "schtasks.exe", dir / name);
      planted.push_back(dir / name);
    }
  }
  wchar_t before[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(downloads.c_str()));
  WinBackend b;
  std::vector<CmdResult> results;
  // Both ways of starting a program are tried, the argument list and the interpreter, each with
  // names that exist in the system folder and among the planted copies.
  results.push_back(b.run(Command::list({"schtasks", "/Query", "/TN", "x"}), 60));
  results.push_back(b.run(Command::list({"sc.exe", "query", "x"}), 60));
  results.push_back(b.run("schtasks /Query /TN x", 60));
  results.push_back(b.run("whoami", 60));
  CmdResult where = b.run(Command::list({helper(), "where"}), 60);
  // Everything is put back before the first check. The current folder goes first, since Windows
  // does not remove a folder that a process is using as its current one.
  SetCurrentDirectoryW(std::wstring(before, n).c_str());
  for (const auto& f : planted) fs::remove(f);
  SetEnvironmentVariableW(L"VANTREL_FAKE_DIR", nullptr);
  _putenv_s("VANTREL_FAKE_DIR", "");

  for (const auto& r : results) EXPECT_FALSE(r.launch_failed || r.timed_out) << r.out;
  std::vector<std::string> reached;
  for (const auto& e : fs::directory_iterator(log_dir)) {
    reached.push_back(win::narrow(e.path().filename().wstring()));
  }
  // The message after << is evaluated only when the check fails, so at(0) is not reached for an
  // empty list.
  EXPECT_TRUE(reached.empty()) << "a planted program ran: " << reached.at(0);
  // The caller's current folder was Downloads during the run, yet the child reports the system
  // folder as its own.
  EXPECT_EQ(where.out, win::narrow(win::system_folder()) + "\n1\n");
}

// A command that hands work to a background process (a "start", an
// uninstaller's second stage) ends when it ends: its own exit code, and the
// background process left running.
TEST(WinRun, ProcessLeftRunningOnPurposeNeitherDelaysNorChangesTheResult) {
  test::TempDir tmp;
  fs::path pid_file = tmp.path() / "pid.txt";
  WinBackend b;
  auto t0 = std::chrono::steady_clock::now();
  CmdResult r = b.run(Command::list({helper(), "background", win::narrow(pid_file.wstring())}), 20);
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(r.code, 7) << r.out;
  EXPECT_EQ(r.out, "started\n");
  EXPECT_FALSE(r.timed_out);
  // Well under the limit of 20 seconds: the result came when the helper ended, neither from the
  // time-out nor from waiting for the background process to close its output.
  EXPECT_LT(took, std::chrono::seconds(15));
  DWORD pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_NE(pid, 0u) << "the background process did not start";
  // PROCESS_TERMINATE is asked for as well, because this test has to end the process itself; the
  // backend leaves it running on purpose.
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  ASSERT_NE(h, nullptr) << "the background process was ended";
  // A wait of 0 milliseconds only looks at the state: WAIT_TIMEOUT means that the process has not
  // ended.
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the background process was ended";
  TerminateProcess(h, 0);
  WaitForSingleObject(h, 10000);
  CloseHandle(h);
}

TEST(WinRun, InterpreterIsTheSystemsOwnWhateverComSpecSays) {
  auto old = win::env(L"ComSpec");
  // A program that would answer otherwise than cmd.exe does.
  SetEnvironmentVariableW(L"ComSpec", win::widen(helper()).c_str());
  CmdResult r = WinBackend().run("echo hello");
  // A null pointer deletes the variable, so one that was not set before is unset again. The
  // restore comes before the checks, and later tests see the environment as it was.
  SetEnvironmentVariableW(L"ComSpec", old ? old->c_str() : nullptr);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "hello\n");
}

TEST(WinDecode, UndecodableBytesBecomeOneReplacementEach) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::uint32_t code_page;
    std::string bytes, text;
  } cases[] = {
      {1252, "caf\xE9\n", "caf\xC3\xA9\n"},
      {932, "\x82\xA0z", "\xE3\x81\x82z"},  // a Shift-JIS pair, then a plain byte
      // A lead byte whose trail byte does not fit: the trail is kept.
      {932, "\x81\nA", fffd + "\nA"},
      {932, "x\x81", "x" + fffd},  // a lead byte at the very end
      {65001, "ok\xFF\n", "ok" + fffd + "\n"},
  };
  // A replacement stands for one bad byte and does not swallow its neighbour: 0x81 opens a pair in
  // code page 932, but the line feed after it is no second half, so the result is U+FFFD followed
  // by the line feed. A code page that is not installed counts as a failure, so its case cannot
  // drop out unnoticed.
  for (const auto& c : cases) {
    if (!IsValidCodePage(c.code_page)) {
      ADD_FAILURE() << "code page " << c.code_page << " is not installed";
      continue;
    }
    EXPECT_EQ(win::code_page_to_utf8(c.bytes, c.code_page), c.text)
        << c.code_page << " " << c.bytes;
  }
}

// --- the commands the backend starts itself, through a recorder ------------

struct Recorded {
  // One start as the backend asked for it: the program and its arguments before any quoting, and
  // the time-out that came with them.
  std::vector<std::string> argv;
  double timeout;
};

// A file text as reg.exe writes one: a byte-order mark, then UTF-16LE.
std::string utf16le_file(const std::wstring& text) {
  std::string out("\xFF\xFE", 2);
  // The low byte goes first: L'A' is 0x0041 and becomes the bytes 41 00.
  for (wchar_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
  }
  return out;
}

// An export of the key HKCU\A, as reg.exe writes one.
void write_export(const fs::path& file) {
  // Binary mode keeps each \r\n inside the UTF-16 text as it is; text mode would put an extra byte
  // before the line feed and shift all that follows. The stream is a temporary, so the file is
  // complete and closed when the statement ends.
  std::ofstream(file, std::ios::binary) << utf16le_file(
      L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n"
      L"\"v\"=dword:00000001\r\n\r\n");
}

// The import is the backend's own: the file is read once, and what is
// written is what was read, whatever the file holds by then; no program is
// started, reg.exe least of all.
TEST_F(WinRegistry, ImportWritesWhatItReadAndStartsNothing) {
  test::TempDir tmp;
  b_.reg_set(p("t"), "dword", std::uint64_t{7}, REG_DWORD_T);
  b_.reg_set(p("t"), "", std::string("default \"x\" \\ y"), REG_SZ_T);
  b_.reg_set(p(R"(t\sub)"), "bin", Bytes(100, 0x5A), REG_BINARY_T);
  b_.key_create(p(R"(t\sub\empty)"));
  const fs::path file = tmp.path() / "key.reg";
  b_.export_key(p("t"), file);
  b_.key_delete_tree(p("t"));

  std::vector<std::string> started;
  WinBackendOptions opt;
  // Stands in for every process start of this backend and notes the command line. The exports are
  // made by `b_`, which has the real start, so the list must stay empty.
  opt.start = [&](const Command& c, double) {
    started.push_back(c.joined());
    return CmdResult{};
  };
  WinBackend b(opt);
  std::vector<std::string> asked;
  b.import_file(file, [&](const std::string& key) {
    // True for the first question only, so the file is overwritten once, while the import is
    // between reading and writing. A second read at any later point would find the `planted` key.
    if (asked.empty()) {
      // After the read: the file now holds a key of its own, which nothing
      // imports any more.
      std::ofstream(file, std::ios::binary | std::ios::trunc) << utf16le_file(
          L"Windows Registry Editor Version 5.00\r\n\r\n[" +
          win::widen("HKEY_CURRENT_USER\\" + sub_) + L"\\planted]\r\n\"v\"=dword:00000001\r\n");
    }
    asked.push_back(key);
    return true;
  });
  // Not sorted on purpose: the keys are asked about in the order of the file, parents before their
  // children.
  EXPECT_EQ(asked, (std::vector<std::string>{p("t"), p(R"(t\sub)"), p(R"(t\sub\empty)")}));
  EXPECT_TRUE(started.empty()) << started.front();
  EXPECT_FALSE(b_.key_exists(p("planted")));
  EXPECT_EQ(b_.reg_get(p("t"), "dword"), (RegValue{std::uint64_t{7}, REG_DWORD_T}));
  EXPECT_EQ(b_.reg_get(p("t"), ""), (RegValue{std::string("default \"x\" \\ y"), REG_SZ_T}));
  EXPECT_EQ(b_.reg_get(p(R"(t\sub)"), "bin"), (RegValue{Bytes(100, 0x5A), REG_BINARY_T}));
  EXPECT_TRUE(b_.key_is_empty(p(R"(t\sub\empty)")));

  // check_import reads the same way and writes nothing.
  b_.export_key(p("t"), file);
  b_.key_delete_tree(p("t"));
  asked.clear();
  b.check_import(file, [&](const std::string& key) {
    asked.push_back(key);
    return true;
  });
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_FALSE(b_.key_exists(p("t")));
  EXPECT_TRUE(started.empty());
}

// A write that the registry refuses ends the import with the registry's
// reason; what was written before it stays.
TEST_F(WinRegistry, RefusedWriteEndsTheImport) {
  test::TempDir tmp;
  const fs::path file = tmp.path() / "key.reg";
  // Three values in a fixed order with the refused one in the middle. `a` shows that earlier
  // writes stay, and the absent `c` shows that the import stops there and does not skip ahead.
  std::ofstream(file, std::ios::binary) << utf16le_file(
      L"Windows Registry Editor Version 5.00\r\n\r\n[" + win::widen("HKEY_CURRENT_USER\\" + sub_) +
      L"]\r\n\"a\"=dword:00000001\r\n\"Protected\"=dword:00000002\r\n\"c\"=dword:00000003\r\n");
  WinBackendOptions opt;
  opt.reg = calls_with([&](RegCalls& c, const RegCalls& real) {
    c.set = [real](RegCalls::Key key, const std::string& name, std::uint32_t type,
                   const Bytes& data) -> long {
      if (name == "Protected") return ERROR_ACCESS_DENIED;
      return real.set(key, name, type, data);
    };
  });
  WinBackend b(opt);
  try {
    b.import_file(file, [](const std::string&) { return true; });
    ADD_FAILURE() << "imported";
  } catch (const BackendError& e) {
    EXPECT_THAT(e.what(), StartsWith("reg import failed: Cannot write " + root_ + "\\Protected"));
    EXPECT_THAT(e.what(), HasSubstr("[WinError 5]"));
  }
  EXPECT_EQ(b_.reg_get(root_, "a"), (RegValue{std::uint64_t{1}, REG_DWORD_T}));
  EXPECT_FALSE(b_.reg_get(root_, "c"));
}

// An export made in the 64-bit view names the 32-bit keys through
// Wow6432Node; the import writes them back there, where a 32-bit program
// finds them.
TEST(WinKeyViews, KeysBelowWow6432NodeGoBackToThe32BitView) {
  std::random_device rd;
  // The path names the 32-bit place explicitly, while `in32` lacks Wow6432Node: a 32-bit view
  // redirects SOFTWARE\<leaf> there by itself. One key is thus reached by two routes, the
  // backend's and that of a 32-bit program.
  const std::wstring leaf = L"VantrelTest" + std::to_wstring(rd()) + L"_" + std::to_wstring(rd());
  const std::wstring in32 = L"SOFTWARE\\" + leaf;
  const std::string path = "HKLM\\SOFTWARE\\Wow6432Node\\" + win::narrow(leaf);
  struct Cleanup {
    std::wstring sub;
    ~Cleanup() {
      HKEY k = nullptr;
      // RegDeleteTreeW takes no view, so SOFTWARE is opened in the wanted view first and the tree
      // is deleted relative to that handle. Both views are cleaned because an import into the
      // wrong one would leave its key there.
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &k) ==
          ERROR_SUCCESS) {
        RegDeleteTreeW(k, sub.c_str());
        RegCloseKey(k);
      }
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &k) ==
          ERROR_SUCCESS) {
        RegDeleteTreeW(k, sub.c_str());
        RegCloseKey(k);
      }
    }
  } cleanup{leaf};
  // The value "v" of the key as the given view shows it.
  const auto read_in = [&](REGSAM view) -> std::optional<DWORD> {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, in32.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    DWORD v = 0, size = sizeof v, type = 0;
    const LONG r = RegQueryValueExW(k, L"v", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return std::nullopt;
    return v;
  };
  WinBackend b;
  b.reg_set(path, "v", std::uint64_t{32}, REG_DWORD_T);
  // Shows that the two routes meet on this system; without separate views the rest would prove
  // nothing.
  ASSERT_EQ(read_in(KEY_WOW64_32KEY), 32u) << "no 32-bit view here";
  test::TempDir tmp;
  const fs::path file = tmp.path() / "key.reg";
  b.export_key(path, file);
  b.key_delete_tree(path);
  ASSERT_FALSE(read_in(KEY_WOW64_32KEY));
  b.import_file(file, [](const std::string&) { return true; });
  EXPECT_EQ(read_in(KEY_WOW64_32KEY), 32u);
  // The key must not turn up under the plain SOFTWARE of the 64-bit view, which is where it would
  // land if the import dropped Wow6432Node from the path.
  EXPECT_FALSE(read_in(KEY_WOW64_64KEY));
}

TEST(WinTools, ProgramsByFullPathAndTheirTimeOuts) {
  std::vector<Recorded> seen;
  CmdResult answer;
  WinBackendOptions opt;
  // Records each start and returns the same default result. `seen` and `answer` are captured by
  // reference, so they are declared before the backend and outlive it.
  opt.start = [&](const Command& c, double t) {
    seen.push_back({c.argv(), t});
    return answer;
  };
  wchar_t sys[MAX_PATH];
  UINT n = GetSystemDirectoryW(sys, MAX_PATH);
  std::string system = win::narrow(std::wstring(sys, n));
  EXPECT_EQ(opt.reg_exe, system + R"(\reg.exe)");
  EXPECT_EQ(opt.powershell, system + R"(\WindowsPowerShell\v1.0\powershell.exe)");

  test::TempDir tmp;
  const fs::path file = tmp.path() / "f.reg";
  write_export(file);
  WinBackend b(opt);
  b.features();
  b.appx_names();
  b.ps("x");
  b.ps("x", 42);
  b.export_key(R"(hkcu\A)", R"(C:\f.reg)");
  // Seven calls are made here but only six starts are expected: check_import reads the file itself
  // and adds no entry.
  b.check_import(file, [](const std::string&) { return true; });
  b.run(Command::list({"prog"}), 7);
  const std::vector<std::pair<std::string, double>> expected = {
      {opt.powershell, 180}, {opt.powershell, DEFAULT_TIMEOUT}, {opt.powershell, DEFAULT_TIMEOUT},
      {opt.powershell, 42},  {opt.reg_exe, DEFAULT_TIMEOUT},    {"prog", 7}};
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].argv.at(0), expected[i].first);
    EXPECT_EQ(seen[i].timeout, expected[i].second);
  }
  // The hive arrives in capitals although the call used hkcu. /y overwrites an existing file
  // without a question that no one could answer, and /reg:64 selects the 64-bit view.
  EXPECT_EQ(seen[4].argv, (std::vector<std::string>{opt.reg_exe, "export", R"(HKCU\A)",
                                                    R"(C:\f.reg)", "/y", "/reg:64"}));
}

TEST(WinTools, RegFailuresCarryTheTrimmedOutput) {
  struct Case {
    std::int64_t code;
    std::string out, tail;
  } cases[] = {
      {1, " \n\tERROR: The system was unable to find the key.\n\n",
       "ERROR: The system was unable "
       "to find the key."},
      {1, "timed out", "timed out"},
      {Backend::LAUNCH_FAILED, "could not start reg: [WinError 2] gone",
       "could not start reg: "
       "[WinError 2] gone"},
      {5, "", ""},
  };
  for (const auto& c : cases) {
    WinBackendOptions opt;
    opt.start = [&](const Command&, double) {
      CmdResult r;
      r.code = c.code;
      r.out = c.out;
      return r;
    };
    WinBackend b(opt);
    try {
      b.export_key(R"(HKCU\A)", R"(C:\f.reg)");
      ADD_FAILURE() << "no error for " << c.out;
    } catch (const BackendError& e) {
      EXPECT_EQ(std::string(e.what()), "reg export failed: " + c.tail);
    }
  }
}

// --- PowerShell and the listings, through the scripted fake ----------------

class WinListings : public ::testing::Test {
 protected:
  // The children inherit the variable and so find the test's own folder, where the fakes read
  // their answers and write their logs. The PowerShell name has no folder, which sends its lookup
  // to `opt_.tools`.
  void SetUp() override {
    set_env("VANTREL_FAKE_DIR", win::narrow(tmp_.path().wstring()));
    opt_.tools = win::narrow(fake_tools().wstring());
    opt_.powershell = "fake_powershell";
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"VANTREL_FAKE_DIR", nullptr);
    _putenv_s("VANTREL_FAKE_DIR", "");
  }
  // Sets the answer for the starts that follow, until the next call replaces it. Binary mode keeps
  // the given line ends, so the tests decide where a \r\n stands.
  void script(int code, const std::string& out) {
    std::ofstream(tmp_.path() / "fake_powershell.out", std::ios::binary) << out;
    std::ofstream(tmp_.path() / "fake_powershell.code") << code;
  }
  // The argument lists of every start of the fake so far.
  std::vector<std::vector<std::string>> calls() const {
    return test::fake_tool_calls(tmp_.path() / "fake_powershell.log");
  }

  test::TempDir tmp_;
  WinBackendOptions opt_;
};

TEST_F(WinListings, ScriptIsOneArgumentAfterCommand) {
  WinBackend b(opt_);
  // Holds quotes, a pipe, braces and a dollar sign. PowerShell must receive it as one argument
  // after -Command, so none of these may split it on the way.
  const std::string script_text = R"(Get-Thing -Name "a b" | Where { $_.X -eq 'y' })";
  script(7, "some output\r\n");
  CmdResult r = b.ps(script_text);
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.out, "some output\n");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0],
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                      "-Command", script_text}));
}

TEST_F(WinListings, AppxListingIsParsedAndCachedUntilInvalidate) {
  WinBackend b(opt_);
  // Four lines give two names: the blanks around Microsoft.B are trimmed, the empty line is
  // skipped and the repeated Microsoft.A falls together in the set.
  script(0, "Microsoft.A\r\n  Microsoft.B  \r\n\r\nMicrosoft.A\r\n");
  EXPECT_EQ(b.appx_names(), (std::set<std::string>{"Microsoft.A", "Microsoft.B"}));
  EXPECT_EQ(b.appx_names().size(), 2u);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].back(), "Get-AppxPackage | ForEach-Object { $_.Name }");

  b.invalidate();
  script(1, "Microsoft.C\r\n");  // a failed listing is empty, and cached too
  EXPECT_TRUE(b.appx_names().empty());
  EXPECT_TRUE(b.appx_names().empty());
  EXPECT_EQ(calls().size(), 2u);
  script(0, "Microsoft.C\r\n");
  EXPECT_EQ(b.appx_names(true), (std::set<std::string>{"Microsoft.C"}));
  b.invalidate();
  EXPECT_EQ(b.appx_names().size(), 1u);
  // The starts were the first listing, the one after invalidate, the one forced by refresh
  // although a cached result was there, and the one after the second invalidate.
  EXPECT_EQ(calls().size(), 4u);
}

TEST_F(WinListings, FeatureListingSplitsAtTheFirstEquals) {
  WinBackend b(opt_);
  // Each line is trimmed and split once, so the state of Feature-B keeps its own equals sign. A
  // line without one is skipped, and of the two lines for Feature-A the later one wins.
  script(0,
         "  Feature-A=Enabled \r\nFeature-B=Disabled=odd\r\n\r\nno equals here\r\n"
         "Feature-A=Disabled\r\n");
  EXPECT_EQ(b.features(), (std::map<std::string, std::string>{{"Feature-A", "Disabled"},
                                                              {"Feature-B", "Disabled=odd"}}));
  b.features();
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].back(),
            "Get-WindowsOptionalFeature -Online | ForEach-Object { $_.FeatureName + '=' + "
            "$_.State }");
  b.invalidate();
  script(1, "Feature-A=Enabled\r\n");
  EXPECT_TRUE(b.features().empty());
  EXPECT_EQ(calls().size(), 2u);
}

TEST_F(WinListings, FakeToolInTheToolFolderComesBeforeTheSystemsOwn) {
  // schtasks exists in the system folder; the fake of that name must win
  // for a direct start and for one through the interpreter alike.
  std::ofstream(tmp_.path() / "schtasks.out", std::ios::binary) << "canned\r\n";
  std::ofstream(tmp_.path() / "schtasks.code") << 4;
  WinBackend b(opt_);
  CmdResult direct = b.run(Command::list({"schtasks", "/Query", "/TN", R"(\A B\C)"}));
  EXPECT_EQ(direct.code, 4);
  EXPECT_EQ(direct.out, "canned\n");
  // Here the interpreter does the search, so the fake is found only because the tool folder comes
  // first on the child's PATH.
  CmdResult text = b.run(R"(schtasks /Change /TN "\A B\C" /Disable)");
  EXPECT_EQ(text.code, 4);
  std::ifstream log(tmp_.path() / "schtasks.log", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // Each start adds its arguments, one to a line, and then "--". The task name appears without
  // quotes and with its blank, so it arrived as one argument both times.
  EXPECT_EQ(all, "/Query\n/TN\n\\A B\\C\n--\n/Change\n/TN\n\\A B\\C\n/Disable\n--\n");
}

TEST(WinListingsNoTool, MissingPowerShellGivesEmptyListings) {
  WinBackendOptions opt;
  opt.powershell = "vantrel_no_such_powershell";
  WinBackend b(opt);
  // A start failure is a result and not an exception, and the listings treat it like any failed
  // listing: they come back empty.
  EXPECT_EQ(b.ps("x").code, Backend::LAUNCH_FAILED);
  EXPECT_TRUE(b.appx_names().empty());
  EXPECT_TRUE(b.features().empty());
}

// --- machine facts and the data folder --------------------------------------

TEST(WinPlatform, FactsComeFromThisMachine) {
  WinBackend b;
  auto current = b.reg_get(R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion)", "CurrentBuild");
  ASSERT_TRUE(current.has_value());
  std::uint32_t build = platform::os_build_number();
  // The registry holds the build as text, so the number is turned into text for the comparison.
  EXPECT_EQ(std::to_string(build), std::get<std::string>(current->data));
  MachineFacts f = system_info(b);
  EXPECT_EQ(f.build, build);
  EXPECT_EQ(f.win11, build >= 22000);
  EXPECT_GT(f.ram_kb, 0);
  EXPECT_EQ(f.admin, is_admin());
  EXPECT_EQ(f.admin, platform::is_admin());
}

TEST(WinPlatform, RelaunchedCopyGetsTheSameArguments) {
  // What the elevated copy would be given, fed back to a fresh start.
  WinBackend b;
  const std::vector<std::string> args = {"--ids",       "a b", R"(C:\Some Folder\)",
                                         R"(say "hi")", "",    R"(plain\)"};
  std::vector<std::string> cmd = {helper(), "params"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  CmdResult params = b.run(Command::list(cmd));
  ASSERT_EQ(params.code, 0);
  // The quoted arguments go back through the interpreter as part of a command text. The helper's
  // own word `params` is the first of them, which is why the expected output begins with [params].
  CmdResult again = b.run("\"" + helper() + "\" echo " + params.out);
  std::string expected = "[params]\n";
  for (const auto& a : args) expected += "[" + a + "]\n";
  EXPECT_EQ(again.out, expected) << params.out;
}

TEST(WinPlatform, DataFolderNeedsProgramData) {
  test::TempDir tmp;
  // Removed after the temporary folder was set up and from both copies of the environment, so that
  // neither kind of lookup finds a value.
  SetEnvironmentVariableW(L"ProgramData", nullptr);
  _putenv_s("ProgramData", "");
  EXPECT_THROW(data_dir(false), std::runtime_error);
  EXPECT_FALSE(fs::exists(tmp.path() / "Brindlecor"));
}

std::string dacl_sddl(const fs::path& dir) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  // `dacl` points into the descriptor `sd`, so only `sd` is freed. A failure gives the empty text,
  // which no expectation in the caller accepts.
  if (GetNamedSecurityInfoW(dir.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
    return "";
  }
  LPWSTR text = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1,
                                                       DACL_SECURITY_INFORMATION, &text, nullptr);
  std::string out = text ? win::narrow(text) : "";
  if (text) LocalFree(text);
  LocalFree(sd);
  return out;
}

TEST(WinPlatform, DataFolderIsMadeWithItsSubfolders) {
  test::TempDir tmp;
  fs::path dir = data_dir(false);
  EXPECT_EQ(dir, tmp.data());
  for (const char* sub : {"undo", "backups", "logs"}) EXPECT_TRUE(fs::is_directory(dir / sub));
  // A second call takes the folder it made.
  EXPECT_EQ(data_dir(false), dir);
}

TEST(WinPlatform, DataFolderPermissionsLetOnlyAdministratorsWrite) {
  if (under_wine()) GTEST_SKIP() << "Wine keeps no file permissions; checked on Windows only";
  test::TempDir tmp;
  fs::path dir = data_dir(false);
  for (const fs::path& d : {dir.parent_path(), dir}) {
    SCOPED_TRACE(win::narrow(d.wstring()));
    std::string sddl = dacl_sddl(d);
    // In this notation SY is the system, BA the administrators and BU the users; OICI hands an
    // entry on to the files and folders inside. The P after D: marks a list that takes nothing
    // from the parent folder.
    EXPECT_THAT(sddl, StartsWith("D:P"));  // nothing inherited from ProgramData
    EXPECT_THAT(sddl, HasSubstr(";;;SY)"));
    EXPECT_THAT(sddl, HasSubstr(";;;BA)"));
    EXPECT_THAT(sddl, HasSubstr("(A;OICI;0x1200a9;;;BU)"));
  }
}

TEST(WinPlatform, DataFolderThatIsNoPlainFolderIsRefused) {
  test::TempDir tmp;
  std::ofstream(tmp.path() / "Brindlecor") << "planted";
  try {
    data_dir(false);
    FAIL() << "a file in the folder's place was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("is not a plain folder"));
  }
}

TEST(WinPlatform, OnlySystemAdministratorsAndTrustedInstallerAreTrustedOwners) {
  struct Case {
    const char* owner;
    bool trusted;
  } cases[] = {
      {"S-1-5-18", true},
      {"S-1-5-32-544", true},
      {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},
      {"S-1-5-21-1-2-3-1001", false},  // a user, the one running the program too
      {"S-1-5-32-545", false},         // Users
      {"S-1-1-0", false},              // Everyone
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::trusted_data_owner(c.owner), c.trusted) << c.owner;
  }
  EXPECT_THAT(platform::data_owner_refusal(R"(C:\ProgramData\Brindlecor)", "S-1-5-21-9"),
              HasSubstr("belongs to another user"));
}

// The folders as the security calls see them, in memory.
struct FakeFolders {
  // The defaults describe a folder in good order, so a test changes only the one property it is
  // about.
  struct Entry {
    platform::FolderKind kind = platform::FolderKind::folder;
    std::string owner = "S-1-5-32-544";
    bool protected_dacl = true;
  };
  bool admin = true;
  bool keeps_security = true;
  std::map<fs::path, Entry> at;
  std::vector<std::string> log;  // "create <path> <protect>", "protect <path>"

  explicit FakeFolders(const fs::path& base) { at[base] = Entry{}; }

  // The functions capture `this`, so the fake must outlive the table. Each call makes a new table
  // over the same state, which lets a test change an entry between two runs.
  platform::FolderCalls calls() {
    platform::FolderCalls c;
    c.elevated = [this] { return admin; };
    c.keeps_security = [this] { return keeps_security; };
    c.kind = [this](const fs::path& p) {
      auto it = at.find(p);
      return it == at.end() ? platform::FolderKind::missing : it->second.kind;
    };
    c.owner = [this](const fs::path& p) {
      // at() throws for a path that is not there, so the code under test has to ask for the kind
      // before it asks for the owner.
      if (!keeps_security) ADD_FAILURE() << "owner asked where none is kept";
      return at.at(p).owner;
    };
    c.protected_dacl = [this](const fs::path& p) { return at.at(p).protected_dacl; };
    // Like the real call, it makes one level only: an existing folder gives false, a missing
    // parent is an error. Folders must therefore be created from the top down. A folder made
    // without protection takes over its parent's state.
    c.create = [this](const fs::path& p, bool protect) {
      if (at.count(p)) return false;
      if (!at.count(p.parent_path())) throw win::win_error(ERROR_PATH_NOT_FOUND, "create");
      log.push_back("create " + p.filename().string() + (protect ? " protected" : " inherited"));
      at[p] = Entry{};
      at[p].protected_dacl = protect || at[p.parent_path()].protected_dacl;
      return true;
    };
    c.protect = [this](const fs::path& p) {
      log.push_back("protect " + p.filename().string());
      at.at(p).owner = "S-1-5-32-544";
      at.at(p).protected_dacl = true;
    };
    return c;
  }
};

class WinDataFolder : public ::testing::Test {
 protected:
  const fs::path base_ = fs::path(L"C:\\PD");
  const fs::path company_ = base_ / "Brindlecor";
  const fs::path dir_ = company_ / "VantrelPC";
  // Initialised from `base_`, which is declared above it and so exists by then. Only the base
  // folder is there at the start.
  FakeFolders fake_{base_};

  // Puts fresh entries over the old ones, so it also undoes whatever an earlier step of the same
  // test changed.
  void all_present() {
    for (const fs::path& p : {company_, dir_, dir_ / "undo", dir_ / "backups", dir_ / "logs"}) {
      fake_.at[p] = FakeFolders::Entry{};
    }
  }
  // The message of the refusal, or the empty text when the folder was accepted; the empty text
  // then fails the callers' HasSubstr checks.
  std::string refusal() {
    try {
      platform::secure_data_folder(dir_, fake_.calls());
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(WinDataFolder, ElevatedRunMakesEverythingOnceAndLeavesItAlone) {
  platform::secure_data_folder(dir_, fake_.calls());
  // The two upper folders get permissions of their own; the three below them inherit from the data
  // folder, so only that one has to be kept right.
  EXPECT_EQ(fake_.log,
            (std::vector<std::string>{"create Brindlecor protected", "create VantrelPC protected",
                                      "create undo inherited", "create backups inherited",
                                      "create logs inherited"}));
  // Later calls find the permissions right: nothing is put on again.
  fake_.log.clear();
  platform::secure_data_folder(dir_, fake_.calls());
  EXPECT_TRUE(fake_.log.empty());
  // A removed sub-folder comes back.
  fake_.at.erase(dir_ / "logs");
  platform::secure_data_folder(dir_, fake_.calls());
  EXPECT_EQ(fake_.log, (std::vector<std::string>{"create logs inherited"}));
}

TEST_F(WinDataFolder, WrongPermissionsAreMendedOnlyWhenElevated) {
  all_present();
  fake_.at[dir_].protected_dacl = false;
  fake_.at[company_].protected_dacl = false;  // the maker's folder is left as it is
  fake_.at[dir_].owner = "S-1-5-18";
  fake_.admin = false;
  platform::secure_data_folder(dir_, fake_.calls());
  EXPECT_TRUE(fake_.log.empty());
  EXPECT_FALSE(fake_.at[dir_].protected_dacl);

  fake_.admin = true;
  platform::secure_data_folder(dir_, fake_.calls());
  // One entry although two folders had lost their protection: only the data folder is mended.
  // Mending also sets the owner, and the next run finds nothing left to do.
  EXPECT_EQ(fake_.log, (std::vector<std::string>{"protect VantrelPC"}));
  EXPECT_EQ(fake_.at[dir_].owner, "S-1-5-32-544");
  platform::secure_data_folder(dir_, fake_.calls());
  EXPECT_EQ(fake_.log.size(), 1u);
}

TEST_F(WinDataFolder, UnelevatedRunCreatesNothing) {
  fake_.admin = false;
  // The refusal is the same whether the whole path or only its last part is missing. Nothing may
  // be created in either case, since an unelevated run could not give the folder its proper owner
  // and permissions.
  for (bool company_there : {false, true}) {
    SCOPED_TRACE(company_there);
    if (company_there) fake_.at[company_] = FakeFolders::Entry{};
    std::string msg = refusal();
    EXPECT_THAT(msg, HasSubstr("does not exist yet"));
    EXPECT_THAT(msg, HasSubstr("run Vantrel PC once as administrator"));
    EXPECT_TRUE(fake_.log.empty());
    EXPECT_EQ(fake_.at.count(dir_), 0u);
  }
  all_present();
  fake_.at.erase(dir_ / "backups");
  EXPECT_THAT(refusal(), HasSubstr("backups does not exist yet"));
  EXPECT_TRUE(fake_.log.empty());
}

TEST_F(WinDataFolder, ForeignOwnersAndNonFoldersAreRefusedAtEveryLevel) {
  const std::string user = "S-1-5-21-1-2-3-1001";
  // Five folders, elevated or not, and two kinds of fault make 20 refusals. all_present before
  // each one clears the fault before it, and the empty log shows that an elevated run mends
  // nothing on the way to a refusal.
  for (const fs::path& p : {company_, dir_, dir_ / "undo", dir_ / "backups", dir_ / "logs"}) {
    for (bool admin : {true, false}) {
      SCOPED_TRACE(p.string() + (admin ? " elevated" : " not elevated"));
      fake_.admin = admin;
      all_present();
      fake_.at[p].owner = user;
      EXPECT_THAT(refusal(), HasSubstr("belongs to another user (" + user + ")"));
      all_present();
      fake_.at[p].kind = platform::FolderKind::other;  // a junction, say
      EXPECT_THAT(refusal(), HasSubstr("is not a plain folder"));
      EXPECT_TRUE(fake_.log.empty());
    }
  }
}

TEST_F(WinDataFolder, WithoutKeptSecurityOnlyKindsAreChecked) {
  fake_.keeps_security = false;
  platform::secure_data_folder(dir_, fake_.calls());
  EXPECT_EQ(fake_.log.size(), 5u);
  // With security kept, an elevated run would answer this with a "protect" entry. The count stays
  // at the five creations, while the kind of each folder is still checked.
  fake_.at[dir_].protected_dacl = false;
  platform::secure_data_folder(dir_, fake_.calls());
  EXPECT_EQ(fake_.log.size(), 5u);  // nothing to mend where nothing is kept
  fake_.at[dir_ / "undo"].kind = platform::FolderKind::other;
  EXPECT_THAT(refusal(), HasSubstr("is not a plain folder"));
}

TEST(WinPlatform, JunctionInPlaceOfASubfolderIsRefused) {
  test::TempDir tmp;
  fs::path dir = data_dir(false);
  fs::path elsewhere = tmp.path() / "elsewhere";
  fs::create_directories(elsewhere);
  // The folder was just made and is empty, so a plain remove is enough to free its name for the
  // junction.
  fs::remove(dir / "backups");
  std::uint32_t err = 0;
  if (!test::make_junction(dir / "backups", elsewhere, &err)) {
    GTEST_SKIP() << "directory junctions cannot be made here (error " << err << ")";
  }
  try {
    data_dir(false);
    FAIL() << "a junction was taken for the backups folder";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("backups is not a plain folder"));
  }
}

}  // namespace
}  // namespace vantrel
