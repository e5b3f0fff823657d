// The settings file: any file gives a server address, never an error. The
// address is the built-in one or the file's "LicServer" as written, without
// trailing "/"; a file that is no JSON object gives the built-in one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "advisor/loose_json.h"
#include "advisor/server.h"
#include "fuzz_support.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz::work_dir() / "settings.json";
  const std::string text(fuzz::text_of(data, size));
  fuzz::write_file(file, text);
  const std::string url = server_url_from(file);
  FUZZ_CHECK(!url.empty());
  FUZZ_CHECK(url.back() != '/');

  const std::optional<Json> doc = try_parse_json(text);
  if (!doc || !doc->is_object() || text.rfind("\xEF\xBB\xBF", 0) == 0) {
    FUZZ_CHECK(url == DEFAULT_SERVER);
  } else if (url != DEFAULT_SERVER) {
    auto it = doc->find("LicServer");
    FUZZ_CHECK(it != doc->end());
    FUZZ_CHECK(value_text(*it).rfind(url, 0) == 0);
  }
  return 0;
}
