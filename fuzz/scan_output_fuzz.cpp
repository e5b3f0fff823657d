// The scan's output: whatever the scan script prints is merged into the
// facts or noted as the scan's error, never thrown. The facts' lines for a
// person are printable; the chat request holds them as ASCII; the built-in
// rules pick only candidates from any facts.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "advisor/advisor.h"
#include "advisor/scan.h"
#include "advisor_world.h"
#include "fuzz_support.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/system_info.h"

using namespace vantrel;

namespace {

// The real PC as far as the scan sees it: the script prints the input.
class ScriptPc : public SimBackend {
 public:
  std::string out;
  bool sim() const override { return false; }
  CmdResult ps(const std::string&, double) override { return {0, out}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::World& w = fuzz::world();
  ScriptPc pc;
  pc.out = std::string(fuzz::text_of(data, size));
  const Json facts =
      _scan(w.engine.info, pc, /*on_windows=*/true, [] { return std::set<std::string>{"steam"}; });
  FUZZ_CHECK(facts.is_object());
  FUZZ_CHECK(facts.contains("software"));

  for (const std::string& line : describe_facts(facts)) FUZZ_CHECK(fuzz::printable(line));

  const Json messages = build_messages(facts, w.engine, w.status);
  const std::string content = messages.at(1).at("content").get<std::string>();
  for (char c : content) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);

  const Advice adv = rules_advice(facts, w.engine, w.status);
  FUZZ_CHECK(adv.source == "rules");
  w.check_picks(adv);
  return 0;
}
