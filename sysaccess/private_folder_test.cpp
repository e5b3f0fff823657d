// The rules that keep the data folder off Windows the user's own, with every
// owner and kind of entry that another local user could leave in the shared
// temporary folder, through stand-ins for the system calls: the tests run as
// root here, and no test can make a folder of another user's.
#include "sysaccess/private_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMe = 1000;
constexpr std::uint32_t kOther = 1001;

const fs::path kData = fs::path("base") / "Brindlecor" / "VantrelPC";

// The five folders, outermost first, by short names.
const std::vector<std::pair<std::string, fs::path>>& levels() {
  static const std::vector<std::pair<std::string, fs::path>> all = {
      {"company", kData.parent_path()},
      {"data", kData},
      {"undo", kData / "undo"},
      {"backups", kData / "backups"},
      {"logs", kData / "logs"},
  };
  return all;
}

std::string name_of(const fs::path& p) {
  for (const auto& [name, path] : levels()) {
    if (path == p) return name;
  }
  return p.generic_string();
}

struct FakeFolders {
  std::map<std::string, PrivateFolderState> at;  // by short name; missing when absent
  // Made by another user between the look and the create.
  std::map<std::string, PrivateFolderState> raced;
  std::vector<std::string> journal;

  PrivateFolderCalls calls() {
    PrivateFolderCalls c;
    c.user = [] { return kMe; };
    c.look = [this](const fs::path& p) {
      journal.push_back("look " + name_of(p));
      auto it = at.find(name_of(p));
      return it == at.end() ? PrivateFolderState{} : it->second;
    };
    c.create = [this](const fs::path& p) {
      const std::string n = name_of(p);
      if (auto r = raced.find(n); r != raced.end()) {
        at[n] = r->second;
        return false;
      }
      journal.push_back("create " + n);
      at[n] = {PrivateFolderState::folder, kMe, 0700};
      return true;
    };
    c.restrict = [this](const fs::path& p) {
      journal.push_back("restrict " + name_of(p));
      at[name_of(p)].mode = 0700;
    };
    return c;
  }
};

PrivateFolderState mine(std::uint32_t mode = 0700) {
  return {PrivateFolderState::folder, kMe, mode};
}

TEST(PrivateDataFolder, MadeForTheUserOnlyAndOthersRightsTakenFromOwnFolders) {
  {
    SCOPED_TRACE("nothing there yet");
    FakeFolders f;
    secure_private_folder(kData, f.calls());
    EXPECT_EQ(f.journal, (std::vector<std::string>{
                             "look company", "create company", "look data", "create data",
                             "look undo", "create undo", "look backups", "create backups",
                             "look logs", "create logs"}));
  }
  {
    SCOPED_TRACE("the user's own folders, some open to others (an older version's)");
    FakeFolders f;
    f.at = {{"company", mine(0755)}, {"data", mine()}, {"undo", mine(0701)},
            {"backups", mine(0770)}, {"logs", mine(0500)}};
    secure_private_folder(kData, f.calls());
    EXPECT_EQ(f.journal,
              (std::vector<std::string>{"look company", "restrict company", "look data",
                                        "look undo", "restrict undo", "look backups",
                                        "restrict backups", "look logs"}));
  }
}

// Whatever another user made, or a link in place of a folder, at any level:
// refused with the folder's name, and nothing below it looked at, made or
// changed (so nothing is written into it either).
TEST(PrivateDataFolder, AnotherUsersFolderOrALinkIsRefusedAtEveryLevel) {
  struct Kind {
    const char* what;
    PrivateFolderState state;
    std::string says;
    bool raced = false;  // made by the other user between look and create
  } kinds[] = {
      {"another user's folder", {PrivateFolderState::folder, kOther, 0700},
       " belongs to another user (user id 1001); Vantrel PC does not use it."},
      {"another user's folder open to all", {PrivateFolderState::folder, kOther, 0777},
       " belongs to another user (user id 1001)"},
      {"a link", {PrivateFolderState::other, kMe, 0777},
       " is not a plain folder (a link or a file stands there); Vantrel PC does not use it."},
      {"another user's link", {PrivateFolderState::other, kOther, 0777}, " is not a plain folder"},
      {"another user's folder made meanwhile", {PrivateFolderState::folder, kOther, 0755},
       " belongs to another user (user id 1001)", true},
  };
  for (const auto& k : kinds) {
    for (std::size_t level = 0; level < levels().size(); ++level) {
      const auto& [name, path] = levels()[level];
      SCOPED_TRACE(std::string(k.what) + " as " + name);
      FakeFolders f;
      for (std::size_t above = 0; above < level; ++above) f.at[levels()[above].first] = mine();
      (k.raced ? f.raced : f.at)[name] = k.state;
      try {
        secure_private_folder(kData, f.calls());
        ADD_FAILURE() << "not refused";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The data folder " + path.string() + k.says, 0), 0u)
            << e.what();
      }
      std::vector<std::string> want;
      for (std::size_t above = 0; above <= level; ++above) {
        want.push_back("look " + levels()[above].first);
      }
      if (k.raced) want.push_back("look " + name);
      EXPECT_EQ(f.journal, want);
    }
  }
}

}  // namespace
}  // namespace vantrel::platform
