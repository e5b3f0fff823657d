// The simulated PC's snapshot import: any file is merged or refused. A
// refused file changes nothing; a merged one holds each of its keys in the
// store once, and merging it again changes nothing more. The store starts
// with a few keys, so a snapshot may replace keys and add many more at once
// (the store then grows while the import runs). The first byte of the input
// chooses which keys may be imported: any, or those under one tree.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "sysaccess/sim_backend.h"

using namespace vantrel;

namespace {

const std::string kTree = R"(HKCU\Software\Vantrel)";

std::unique_ptr<SimBackend> start_pc() {
  auto pc = std::make_unique<SimBackend>();
  pc->reg_set(kTree + R"(\A)", "One", std::uint64_t{1}, REG_DWORD_T);
  pc->reg_set(kTree + R"(\B)", "Two", std::string("two"), REG_SZ_T);
  pc->reg_set(R"(HKLM\SOFTWARE\C)", "", std::vector<std::string>{"x", "y"}, REG_MULTI_SZ_T);
  return pc;
}

bool under_tree(const std::string& key) {
  const std::string k = SimBackend::_k(key);
  const std::string t = SimBackend::_k(kTree);
  return k == t || (k.size() > t.size() && k.compare(0, t.size(), t) == 0 && k[t.size()] == '\\');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool any = data[0] & 1;
  const KeyFilter allowed = [&](const std::string& key) { return any || under_tree(key); };
  const auto file = fuzz::work_dir() / "snapshot.json";
  fuzz::write_file(file, fuzz::text_of(data + 1, size - 1));

  auto pc = start_pc();
  const auto before = start_pc();
  try {
    pc->import_file(file, allowed);
  } catch (const ImportRefused&) {
    FUZZ_CHECK(fuzz::same_pc(*pc, *before));
    return 0;
  }
  std::set<std::string_view> names;
  for (const auto& [name, key] : pc->keys) {
    FUZZ_CHECK(names.insert(name).second);
    // The store finds a key only by the normalised form of its path.
    FUZZ_CHECK(name == SimBackend::_k(key.path));
  }

  auto again = start_pc();
  again->import_file(file, allowed);
  again->import_file(file, allowed);
  FUZZ_CHECK(fuzz::same_pc(*again, *pc));
  return 0;
}
