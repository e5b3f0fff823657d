// Profiles: any file is read as a list of texts or refused with the
// message for a file that is no profile. A profile read and saved again is
// pure ASCII and reads back as the same ids, sorted.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "fuzz_support.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz::work_dir() / "profile.json";
  fuzz::write_file(file, fuzz::text_of(data, size));
  std::vector<std::string> ids;
  try {
    ids = Engine::load_profile(file);
  } catch (const std::runtime_error& e) {
    FUZZ_CHECK(std::string(e.what()) ==
               "The file " + file.string() + " is not a readable Vantrel PC profile.");
    return 0;
  }
  const auto saved = fuzz::work_dir() / "saved.json";
  Engine::save_profile(saved, ids);
  const std::string text = fuzz::read_file(saved);
  FUZZ_CHECK(std::all_of(text.begin(), text.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  std::sort(ids.begin(), ids.end());
  FUZZ_CHECK(Engine::load_profile(saved) == ids);
  return 0;
}
