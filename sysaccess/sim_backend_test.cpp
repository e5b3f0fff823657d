#include "sysaccess/sim_backend.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> store_order(const SimBackend& b) {
  std::vector<std::string> out;
  for (const auto& [k, entry] : b.keys) out.push_back(k);
  return out;
}

const SimKey& entry(const SimBackend& b, const std::string& normalised) {
  for (const auto& [k, e] : b.keys) {
    if (k == normalised) return e;
  }
  throw std::out_of_range("no key " + normalised);
}

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

bool any_key(const std::string&) { return true; }

TEST(SimStore, NormalisedPathFoldsLettersAndTrailingBackslashesOnly) {
  struct Case {
    std::string path, key;
  } cases[] = {
      {R"(HKLM\SOFTWARE\Abc)", R"(hklm\software\abc)"},
      {R"(HKLM\Software\X\\\)", R"(hklm\software\x)"},
      {R"(HKEY_LOCAL_MACHINE\Software)", R"(hkey_local_machine\software)"},
      {R"(\HKLM\\A B\)", R"(\hklm\\a b)"},
      {"HKCU\\\xC3\x9C\xC3\x84\xD0\x96\xCE\xA3", "hkcu\\\xC3\xBC\xC3\xA4\xD0\xB6\xCF\x83"},  // ÜÄЖΣ
      {"HKCU\\\xFF\xC3", "hkcu\\\xFF\xC3"},  // no UTF-8: bytes kept
  };
  for (const auto& c : cases) EXPECT_EQ(SimBackend::_k(c.path), c.key) << c.path;
}

TEST(SimStore, KeyCreateMakesEveryPrefixFromDepthTwo) {
  SimBackend b;
  b.key_create(R"(HKLM\SOFTWARE\Vendor\App)");
  EXPECT_THAT(store_order(b), ElementsAre(R"(hklm\software)", R"(hklm\software\vendor)",
                                          R"(hklm\software\vendor\app)"));
  EXPECT_FALSE(b.key_exists("HKLM"));
  EXPECT_TRUE(b.key_exists(R"(hklm\software\VENDOR\)"));

  // A later create in another letter case, with a trailing backslash, is the
  // same key and keeps the first spelling.
  b.key_create(R"(hklm\software\VENDOR\app\Child\)");
  EXPECT_EQ(b.keys.size(), 4u);
  EXPECT_THAT(b.subkeys(R"(HKLM\SOFTWARE\Vendor)"), ElementsAre("App"));
  EXPECT_EQ(b.keys[1].second.path, R"(HKLM\SOFTWARE\Vendor)");

  // A hive alone, with or without backslashes, is never a key.
  SimBackend h;
  for (const char* p : {"HKLM", R"(HKLM\)", R"(HKLM\\)", "plain"}) h.key_create(p);
  EXPECT_THAT(store_order(h), IsEmpty());
}

TEST(SimStore, ValueNamesMatchInAnyCaseAndKeepTheirPlace) {
  SimBackend b;
  const std::string k = R"(HKCU\Software\Test)";
  b.reg_set(k, "Level", std::uint64_t{1}, REG_DWORD_T);
  b.reg_set(k, "Other", std::string("x"), REG_SZ_T);
  b.reg_set(k, "LEVEL", std::string("two"), REG_SZ_T);
  auto v = b.reg_get(R"(hkcu\software\test\)", "level");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->data, RegData(std::string("two")));
  EXPECT_EQ(v->type, REG_SZ_T);
  const auto& values = b.keys.back().second.values;
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].first, "level");
  EXPECT_EQ(values[0].second.name, "LEVEL");

  EXPECT_FALSE(b.reg_get(k, "missing"));
  EXPECT_FALSE(b.reg_get(R"(HKCU\Software\Nope)", "Level"));
  EXPECT_THROW(b.reg_set("HKCU", "x", std::uint64_t{1}, REG_DWORD_T), std::invalid_argument);
  EXPECT_EQ(b.keys.size(), 2u);

  // Deleting the last value leaves an empty key; deleting what is gone is fine.
  b.reg_del_value(k, "LEVEL");
  b.reg_del_value(k, "other");
  b.reg_del_value(k, "other");
  b.reg_del_value(R"(HKCU\Nope\Nope)", "x");
  EXPECT_TRUE(b.key_exists(k));
  EXPECT_TRUE(b.key_is_empty(k));
  // A value removed and written again goes to the end.
  b.reg_set(k, "a", std::uint64_t{1}, REG_DWORD_T);
  b.reg_set(k, "b", std::uint64_t{2}, REG_DWORD_T);
  b.reg_del_value(k, "A");
  b.reg_set(k, "A", std::uint64_t{3}, REG_DWORD_T);
  EXPECT_EQ(b.keys.back().second.values[0].first, "b");
  EXPECT_EQ(b.keys.back().second.values[1].second.name, "A");
}

TEST(SimStore, DeleteTreeTakesWholeComponentsOnly) {
  SimBackend b;
  b.key_create(R"(HKLM\SOFTWARE\A\B\C)");
  b.key_create(R"(HKLM\SOFTWARE\AB)");
  b.key_create(R"(HKLM\SOFTWARE\A2)");
  b.key_delete_tree(R"(hklm\software\a\)");
  EXPECT_THAT(store_order(b),
              ElementsAre(R"(hklm\software)", R"(hklm\software\ab)", R"(hklm\software\a2)"));
  b.key_delete_tree(R"(HKLM\SOFTWARE\Missing)");
  EXPECT_EQ(b.keys.size(), 3u);
  // Recreated keys go to the end of the store.
  b.key_create(R"(HKLM\SOFTWARE\A)");
  EXPECT_EQ(store_order(b).back(), R"(hklm\software\a)");
}

TEST(SimStore, DeleteTreeRemovesKeysBelowAMissingEntry) {
  test::TempDir tmp;
  SimBackend b;
  b.key_create(R"(HKLM\SOFTWARE\P\Q)");
  b.export_key(R"(HKLM\SOFTWARE\P\Q)", tmp.path() / "q.reg");
  SimBackend other;
  other.import_file(tmp.path() / "q.reg", any_key);  // a key without its ancestors
  ASSERT_THAT(store_order(other), ElementsAre(R"(hklm\software\p\q)"));
  EXPECT_THAT(other.subkeys(R"(HKLM\SOFTWARE\P)"), ElementsAre("Q"));
  other.key_delete_tree(R"(HKLM\SOFTWARE\P)");
  EXPECT_THAT(store_order(other), IsEmpty());
}

TEST(SimStore, DeleteTreeRefusesAHiveAlone) {
  SimBackend b;
  b.key_create(R"(HKLM\SOFTWARE\A)");
  b.key_create(R"(HKCU\Software\B)");
  for (std::string p : {"HKLM", R"(hklm\)", R"(HKLM\\\)", ""}) {
    try {
      b.key_delete_tree(p);
      ADD_FAILURE() << "no error for " << p;
    } catch (const BackendError& e) {
      EXPECT_EQ(std::string(e.what()), "Refusing to delete a whole registry hive: " + p);
    }
  }
  EXPECT_EQ(b.keys.size(), 4u);
}

TEST(SimStore, EmptinessValuesAndChildren) {
  SimBackend b;
  b.key_create(R"(HKLM\SOFTWARE\Top\Mid)");
  b.reg_set(R"(HKLM\SOFTWARE\Top\Mid\Deep)", "v", std::uint64_t{0}, REG_DWORD_T);
  b.key_create(R"(HKLM\SOFTWARE\Top\Second)");
  b.key_create(R"(HKLM\SOFTWARE\TopX\Other)");

  EXPECT_FALSE(b.key_is_empty(R"(HKLM\SOFTWARE\Missing)"));
  EXPECT_FALSE(b.key_is_empty(R"(HKLM\SOFTWARE\Top)"));           // children, no values
  EXPECT_FALSE(b.key_is_empty(R"(HKLM\SOFTWARE\Top\Mid\Deep)"));  // a value
  EXPECT_TRUE(b.key_is_empty(R"(HKLM\SOFTWARE\Top\Second)"));

  EXPECT_TRUE(b.tree_has_values(R"(hklm\software\top)"));  // two levels below
  EXPECT_TRUE(b.tree_has_values(R"(HKLM\SOFTWARE\Top\Mid\Deep\)"));
  EXPECT_FALSE(b.tree_has_values(R"(HKLM\SOFTWARE\Top\Second)"));
  EXPECT_FALSE(b.tree_has_values(R"(HKLM\SOFTWARE\TopX)"));
  EXPECT_FALSE(b.tree_has_values(R"(HKLM\SOFTWARE\Missing)"));

  EXPECT_THAT(b.subkeys(R"(HKLM\SOFTWARE\Top)"), ElementsAre("Mid", "Second"));
  EXPECT_THAT(b.subkeys(R"(HKLM\SOFTWARE)"), ElementsAre("Top", "TopX"));
  EXPECT_THAT(b.subkeys(R"(HKLM\SOFTWARE\Missing)"), IsEmpty());
  EXPECT_THAT(b.subkeys("HKLM"), ElementsAre("SOFTWARE"));
}

TEST(SimStore, SeedAndEmptyPc) {
  SimSeed seed;
  seed.services = {{"DiagTrack", 3}, {"Spooler", 2}};
  seed.appx = {"Microsoft.BingNews", "Microsoft.BingNews", "Contoso.App"};
  seed.features = {{"SMB1Protocol", "Enabled"}};
  seed.tasks = {R"(\Microsoft\Windows\X\Y)"};
  SimBackend b(seed);
  seed.features.clear();
  auto start = b.reg_get(R"(HKLM\SYSTEM\CurrentControlSet\Services\DiagTrack)", "Start");
  ASSERT_TRUE(start);
  EXPECT_EQ(*start, (RegValue{std::uint64_t{3}, REG_DWORD_T}));
  EXPECT_THAT(store_order(b), ElementsAre(R"(hklm\system)", R"(hklm\system\currentcontrolset)",
                                          R"(hklm\system\currentcontrolset\services)",
                                          R"(hklm\system\currentcontrolset\services\diagtrack)",
                                          R"(hklm\system\currentcontrolset\services\spooler)"));
  EXPECT_EQ(b.keys[3].second.path, R"(HKLM\SYSTEM\CurrentControlSet\Services\DiagTrack)");
  EXPECT_THAT(b.appx_names(), ElementsAre("Contoso.App", "Microsoft.BingNews"));
  EXPECT_EQ(b.features(), (std::map<std::string, std::string>{{"SMB1Protocol", "Enabled"}}));
  EXPECT_EQ(b.tasks, (std::map<std::string, bool>{{R"(\Microsoft\Windows\X\Y)", true}}));

  SimBackend empty;
  SimBackend empty_seed{SimSeed{}};
  for (SimBackend* e : {&empty, &empty_seed}) {
    EXPECT_THAT(e->keys, IsEmpty());
    EXPECT_THAT(e->appx_names(), IsEmpty());
    EXPECT_THAT(e->features(), IsEmpty());
    EXPECT_THAT(e->tasks, IsEmpty());
    EXPECT_THAT(e->power, IsEmpty());
    EXPECT_EQ(e->active_scheme, "381b4222-f694-41f0-9685-ff5bb260df2e");
    EXPECT_EQ(e->schemes, (std::map<std::string, std::string>{{e->active_scheme, "Balanced"}}));
    e->invalidate();
    EXPECT_TRUE(e->sim());
  }
}

// The snapshot layout is a file format: later runs read these files back.
TEST(SimSnapshot, ExactBytes) {
  test::TempDir tmp;
  SimBackend b;
  const std::string key = "HKCU\\Software\\V\xC3\x9Ct";  // VÜt
  b.reg_set(key, "Text",
            std::string("Tab\there \"q\" back\\slash \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
            REG_SZ_T);
  b.reg_set(key, "BIG", std::numeric_limits<std::uint64_t>::max(), REG_QWORD_T);
  b.reg_set(key, "Bin", Bytes{0x01, 0xAB, 0xFF}, REG_BINARY_T);
  b.reg_set(key, "Multi", std::vector<std::string>{"a", "b\r\n"}, REG_MULTI_SZ_T);
  b.reg_set(key, "Ctl", std::string("\b\f\x01\x7f/"), REG_EXPAND_SZ_T);
  b.key_create(key + "\\Sub");
  b.key_create("HKCU\\Software\\V\xC3\x9Ctx");  // a sibling, not in the tree

  const auto file = tmp.path() / "key_0123.reg";
  write_all(file, "old contents that are longer than nothing at all");
  b.export_key(key, file);
  EXPECT_EQ(
      read_all(file),
      R"({"hkcu\\software\\v\u00fct": {"path": "HKCU\\Software\\V\u00dct", "values": )"
      R"({"text": ["Text", "Tab\there \"q\" back\\slash \u00e9 \u20ac \ud83d\ude00", 1], )"
      R"("big": ["BIG", 18446744073709551615, 11], "bin": ["Bin", {"hex": "01abff"}, 3], )"
      R"("multi": ["Multi", ["a", "b\r\n"], 7], "ctl": ["Ctl", "\b\f\u0001\u007f/", 2]}}, )"
      R"("hkcu\\software\\v\u00fct\\sub": {"path": "HKCU\\Software\\V\u00dct\\Sub", "values": {}}})");

  // Read back into a fresh PC: every value the same, the largest QWORD
  // included. The filter is asked about what the import writes: each entry's
  // store name and its shown path.
  SimBackend back;
  std::vector<std::string> asked;
  back.import_file(file, [&](const std::string& k) {
    asked.push_back(k);
    return true;
  });
  EXPECT_EQ(asked,
            (std::vector<std::string>{"hkcu\\software\\v\xC3\xBCt", "HKCU\\Software\\V\xC3\x9Ct",
                                      "hkcu\\software\\v\xC3\xBCt\\sub",
                                      "HKCU\\Software\\V\xC3\x9Ct\\Sub"}));
  EXPECT_EQ(back.keys.size(), 2u);
  for (const auto& [name, value] : b.keys[2].second.values) {
    auto got = back.reg_get(key, name);
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(*got, (RegValue{value.data, value.type})) << name;
  }

  b.export_key(R"(HKCU\Software\Missing)", file);
  EXPECT_EQ(read_all(file), "{}");
  SimBackend same;
  same.key_create(R"(HKCU\Software\Kept)");
  same.import_file(file, any_key);
  EXPECT_THAT(store_order(same), ElementsAre(R"(hkcu\software)", R"(hkcu\software\kept)"));
}

TEST(SimSnapshot, TextThatIsNoUtf8WritesNothing) {
  test::TempDir tmp;
  SimBackend b;
  b.reg_set(R"(HKCU\Software\Bad)", "s", std::string("ab\xFF"), REG_SZ_T);
  const auto file = tmp.path() / "bad.reg";
  EXPECT_THROW(b.export_key(R"(HKCU\Software\Bad)", file), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_THROW(b.export_key(R"(HKCU\Software)", tmp.path() / "no" / "dir.reg"),
               std::invalid_argument);
}

TEST(SimSnapshot, MissingFolderIsAFileSystemError) {
  test::TempDir tmp;
  SimBackend b;
  b.key_create(R"(HKCU\Software\Ok)");
  EXPECT_THROW(b.export_key(R"(HKCU\Software)", tmp.path() / "no" / "dir.reg"),
               std::filesystem::filesystem_error);
  EXPECT_THROW(b.import_file(tmp.path() / "absent.reg", any_key), ImportRefused);
}

TEST(SimSnapshot, ImportReplacesExportedKeysWholeAndKeepsTheRest) {
  test::TempDir tmp;
  SimBackend b;
  const std::string top = R"(HKLM\SOFTWARE\Policies\App)";
  b.reg_set(top, "Mode", std::uint64_t{1}, REG_DWORD_T);
  b.reg_set(top + R"(\Inner)", "Data", Bytes{0xDE, 0xAD}, REG_BINARY_T);
  b.key_create(R"(HKLM\SOFTWARE\Policies\Zed)");
  const auto file = tmp.path() / "app.reg";
  b.export_key(top, file);

  // After the export: a value added, one changed, the stored path respelled
  // (by deleting and recreating), a new key below the tree.
  b.reg_set(top, "Added", std::uint64_t{7}, REG_DWORD_T);
  b.reg_set(top, "MODE", std::uint64_t{0}, REG_DWORD_T);
  b.key_delete_tree(top + R"(\Inner)");
  b.key_create(R"(hklm\software\policies\app\INNER)");
  b.key_create(top + R"(\NewChild)");
  auto before = store_order(b);

  b.import_file(file, any_key);
  EXPECT_EQ(store_order(b), before);  // replaced keys keep their places, nothing removed
  EXPECT_FALSE(b.reg_get(top, "Added"));
  EXPECT_EQ(*b.reg_get(top, "mode"), (RegValue{std::uint64_t{1}, REG_DWORD_T}));
  EXPECT_EQ(entry(b, R"(hklm\software\policies\app)").values.size(), 1u);
  EXPECT_EQ(entry(b, R"(hklm\software\policies\app)").values[0].second.name, "Mode");
  // The respelled key gets its exported spelling back.
  EXPECT_EQ(entry(b, R"(hklm\software\policies\app\inner)").path, top + R"(\Inner)");
  EXPECT_EQ(*b.reg_get(top + R"(\Inner)", "data"), (RegValue{Bytes{0xDE, 0xAD}, REG_BINARY_T}));
  EXPECT_THAT(b.subkeys(top), ElementsAre("Inner", "NewChild"));
  EXPECT_TRUE(b.key_exists(top + R"(\NewChild)"));

  // Delete the tree, import: everything comes back, at the end of the store.
  b.key_delete_tree(top);
  b.import_file(file, any_key);
  EXPECT_THAT(
      store_order(b),
      ElementsAre(R"(hklm\software)", R"(hklm\software\policies)", R"(hklm\software\policies\zed)",
                  R"(hklm\software\policies\app)", R"(hklm\software\policies\app\inner)"));
  EXPECT_EQ(b.keys[3].second.path, top);
  EXPECT_EQ(b.keys[4].second.path, top + R"(\Inner)");
}

TEST(SimSnapshot, BadFilesFailAndKeepWhatCameBefore) {
  test::TempDir tmp;
  SimBackend b;
  b.key_create(R"(HKCU\Software\Kept)");
  const auto before = store_order(b);
  const auto file = tmp.path() / "bad.reg";
  // Whatever is wrong, and wherever in the file, the store stays as it was
  // and the filter is never asked: nothing is checked or merged piecemeal.
  int asked = 0;
  auto refused = [&](const std::string& text) {
    write_all(file, text);
    try {
      b.import_file(file, [&](const std::string&) { return ++asked > 0; });
      ADD_FAILURE() << "imported: " << text;
    } catch (const ImportRefused& e) {
      EXPECT_FALSE(e.key()) << text;
    }
    EXPECT_EQ(store_order(b), before) << text;
  };

  refused(R"({"hkcu\\software\\a": {"path": "HKCU\\Software\\A", "values": {})");
  refused("[1, 2]");
  // An entry without its path or values, after a good one.
  for (const char* entry : {R"({"path": "HKCU\\Software\\A"})", R"({"values": {}})", "[]"}) {
    refused(std::string(R"({"hkcu\\software\\a": {"path": "HKCU\\Software\\A", )"
                        R"("values": {}}, "hkcu\\software\\b": )") +
            entry + "}");
  }
  // A value of no snapshot form in the second entry.
  refused(
      R"({"hkcu\\software\\a": {"path": "HKCU\\Software\\A", "values": {"v": ["V", 5, 4]}}, )"
      R"("hkcu\\software\\b": {"path": "HKCU\\Software\\B", "values": {"v": ["V", 5]}}})");
  for (const char* type : {"-1", "4294967296", "1.5", "\"4\""}) {
    refused(std::string(R"({"hkcu\\software\\c": {"path": "HKCU\\Software\\C", )"
                        R"("values": {"v": ["V", 5, )") +
            type + "]}}}");
  }
  refused(R"({"hkcu\\software\\c": {"path": "HKCU\\Software\\C", "values": {"v": [5, 5, 4]}}})");
  EXPECT_EQ(asked, 0);
}

// A member whose name is not the normalised form of its path, after a good
// one, stops the whole file: the store would hold a key that no call finds
// under its path, or the same key twice. A genuine export, with paths in
// any letter case and trailing backslashes, comes back.
TEST(SimSnapshot, AMemberNamedOtherThanItsPathStopsTheWholeFile) {
  test::TempDir tmp;
  SimBackend b;
  b.key_create(R"(HKCU\Software\D)");
  const auto before = store_order(b);
  const auto file = tmp.path() / "names.reg";
  for (const char* name : {R"(hkcu\\software\\other)", R"(HKCU\\Software\\D)",
                           R"(hkcu\\software\\d\\)", ""}) {
    write_all(file, std::string(R"({"hkcu\\software\\a": {"path": "HKCU\\Software\\A", )"
                                R"("values": {}}, ")") +
                        name + R"(": {"path": "HKCU\\Software\\D", "values": {}}})");
    try {
      b.import_file(file, any_key);
      ADD_FAILURE() << "imported: " << name;
    } catch (const ImportRefused& e) {
      EXPECT_FALSE(e.key()) << name;
    }
    EXPECT_EQ(store_order(b), before) << name;
  }

  SimBackend pc;
  pc.reg_set(R"(HKCU\Software\ÄÖ\Mixed\)", "V", std::uint64_t{1}, REG_DWORD_T);
  pc.export_key(R"(HKCU\Software\ÄÖ)", file);
  SimBackend other;
  other.import_file(file, any_key);
  EXPECT_THAT(store_order(other), ElementsAre(R"(hkcu\software\äö)", R"(hkcu\software\äö\mixed)"));
  EXPECT_EQ(*other.reg_get(R"(hkcu\software\äö\MIXED)", "v"), (RegValue{std::uint64_t{1}, REG_DWORD_T}));
}

// A key that the filter refuses, the last one included, stops the whole
// file; the refused key is named.
TEST(SimSnapshot, AKeyTheFilterRefusesStopsTheWholeFile) {
  test::TempDir tmp;
  SimBackend b;
  b.reg_set(R"(HKCU\Software\Tree)", "V", std::uint64_t{1}, REG_DWORD_T);
  b.reg_set(R"(HKCU\Software\Tree\Sub)", "W", std::uint64_t{2}, REG_DWORD_T);
  const auto file = tmp.path() / "tree.reg";
  b.export_key(R"(HKCU\Software\Tree)", file);
  b.key_delete_tree(R"(HKCU\Software\Tree)");
  const auto before = store_order(b);
  for (const std::string refused : {"hkcu\\software\\tree\\sub", "HKCU\\Software\\Tree\\Sub",
                                    "hkcu\\software\\tree"}) {
    try {
      b.import_file(file, [&](const std::string& k) { return k != refused; });
      ADD_FAILURE() << refused;
    } catch (const ImportRefused& e) {
      EXPECT_EQ(e.key(), refused);
    }
    EXPECT_EQ(store_order(b), before) << refused;
  }
}

// Short names live inside the store's entries, so they move whenever the
// store grows: a lookup of the store's names must not outlive that growth.
// The replaced key comes last in the file, after the store has grown by
// every new key.
TEST(SimSnapshot, AnImportThatGrowsTheStoreStillReplacesItsKeys) {
  test::TempDir tmp;
  SimBackend b;
  for (const char* k : {R"(hkcu\s\a)", R"(hkcu\s\b)", R"(hkcu\s\c)"}) {
    b.keys.emplace_back(k, SimKey{"old", {}});
  }
  constexpr int kNew = 200;
  std::string text = "{";
  auto member = [&](const std::string& name, const std::string& path) {
    text += (text.size() > 1 ? ", " : "") + std::string("\"") + name + R"(": {"path": ")" +
            path + R"(", "values": {}})";
  };
  for (int i = 0; i < kNew; ++i) {
    const std::string n = std::to_string(i);
    member(R"(hkcu\\s\\n)" + n, R"(HKCU\\S\\N)" + n);
  }
  member(R"(hkcu\\s\\b)", R"(HKCU\\S\\B)");
  text += "}";
  const auto file = tmp.path() / "grow.reg";
  write_all(file, text);
  b.import_file(file, any_key);

  ASSERT_EQ(b.keys.size(), 3u + kNew);
  const std::pair<std::string, std::string> first[] = {
      {R"(hkcu\s\a)", "old"}, {R"(hkcu\s\b)", R"(HKCU\S\B)"}, {R"(hkcu\s\c)", "old"}};
  for (std::size_t i = 0; i < std::size(first); ++i) {
    EXPECT_EQ(b.keys[i].first, first[i].first) << i;
    EXPECT_EQ(b.keys[i].second.path, first[i].second) << i;
  }
  for (int i = 0; i < kNew; ++i) {
    const auto& [name, key] = b.keys[3 + static_cast<std::size_t>(i)];
    ASSERT_EQ(name, R"(hkcu\s\n)" + std::to_string(i)) << i;
    ASSERT_EQ(key.path, R"(HKCU\S\N)" + std::to_string(i)) << i;
  }
}

// A search of the store for every key of a snapshot made an import of
// 50,000 keys cost many seconds; it must grow with the file and the store,
// not with their product. The store holds every other key of the file: those
// are replaced in their places, the rest go to the end in file order.
TEST(SimSnapshot, AnImportOfManyKeysTakesLinearTime) {
  test::TempDir tmp;
  constexpr int kKeys = 100000;
  SimBackend b;
  std::string text = "{";
  for (int i = 0; i < kKeys; ++i) {
    const std::string n = std::to_string(i);
    if (i % 2 == 0) b.keys.emplace_back(R"(hkcu\software\many\k)" + n, SimKey{"old", {}});
    text += (i ? ", " : "") + std::string(R"("hkcu\\software\\many\\k)") + n +
            R"(": {"path": "HKCU\\Software\\Many\\K)" + n + R"(", "values": {"v": ["V", )" + n +
            ", 4]}}";
  }
  text += "}";
  const auto file = tmp.path() / "many.reg";
  write_all(file, text);
  const auto start = std::chrono::steady_clock::now();
  b.import_file(file, any_key);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took.count(), 10.0);
  ASSERT_EQ(b.keys.size(), static_cast<std::size_t>(kKeys));
  for (int at = 0; at < kKeys; ++at) {
    const int i = at < kKeys / 2 ? 2 * at : 2 * (at - kKeys / 2) + 1;
    const auto& [name, key] = b.keys[static_cast<std::size_t>(at)];
    ASSERT_EQ(name, R"(hkcu\software\many\k)" + std::to_string(i)) << at;
    ASSERT_EQ(key.path, R"(HKCU\Software\Many\K)" + std::to_string(i)) << at;
    ASSERT_EQ(key.values.size(), 1u) << at;
    ASSERT_EQ(key.values[0].second.data, RegData(std::uint64_t(i))) << at;
  }
}

TEST(SimCommands, AppendsAreGuarded) {
  SimBackend b;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&b, t] {
      for (int i = 0; i < 200; ++i) b.record("line " + std::to_string(t));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(b.commands_copy().size(), 800u);
}

}  // namespace
}  // namespace vantrel
