// The relay's reply: any answer of the server gives the reply text or a
// ServerError, and any reply text gives advice or the reader's refusal. The
// advice holds only candidates, each once, at most MAX_PICKS, and texts cut
// to their lengths that show as they are meant to (one line, or lines
// without other control characters).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "advisor/advisor.h"
#include "advisor/loose_json.h"
#include "advisor/server.h"
#include "advisor_world.h"
#include "fuzz_support.h"

using namespace vantrel;

namespace {

void check_advice(const std::string& reply) {
  fuzz::World& w = fuzz::world();
  Advice adv;
  try {
    adv = parse_reply(reply, w.engine, w.status);
  } catch (const std::runtime_error&) {
    return;
  } catch (const Json::exception&) {
    return;
  }
  FUZZ_CHECK(adv.source == "ai");
  FUZZ_CHECK(fuzz::printable(adv.summary, /*lines=*/true));
  FUZZ_CHECK(fuzz::code_points(adv.summary) <= 600);
  w.check_picks(adv);
  for (const Pick& p : adv.picks) {
    FUZZ_CHECK(fuzz::printable(p.why, /*lines=*/true));
    FUZZ_CHECK(fuzz::code_points(p.why) <= 240);
  }
  for (const std::string& r : adv.rejected) {
    FUZZ_CHECK(fuzz::printable(r));
    FUZZ_CHECK(fuzz::code_points(r) <= MAX_REJECTED_ID);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::world();
  const std::string input(fuzz::text_of(data, size));

  // The input as the text of the reply...
  check_advice(input);

  // ... and as the server's whole answer, which the transport has read as
  // JSON (http_json refuses any other).
  const std::optional<Json> answer = try_parse_json(input);
  if (!answer) return 0;
  const ServerClient client(
      [&](const std::string&, const std::optional<Json>&, double) { return *answer; }, "token");
  std::string text;
  try {
    text = client.ai_chat(Json::array());
  } catch (const ServerError& e) {
    FUZZ_CHECK(fuzz::printable(e.what(), /*lines=*/true));
    return 0;
  }
  FUZZ_CHECK(!text.empty());
  check_advice(text);
  return 0;
}
