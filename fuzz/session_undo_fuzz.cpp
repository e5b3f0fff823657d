// Undo of a session file on the simulated PC, with the whole catalog: any
// file is undone or refused. A refusal changes neither the file nor the PC;
// an undo leaves a file that undo reads again and finds nothing left to do
// in; every log line is one printable line. The listing reads any file
// without an error, and of a file that undo reads it shows the same items
// with the same marks.
//
// The simulated PC starts each run with one key that a catalog tweak deletes,
// and the data folder's backups hold that key's export under a fixed name;
// "@DATA@" in the input stands for the data folder.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "fuzz_support.h"
#include "sysaccess/sim_backend.h"
#include "sysaccess/system_info.h"

using namespace vantrel;

namespace {

const std::string kKey =
    R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\MyComputer\NameSpace\{0DB7E03F-FC29-4DC6-9020-FF41B59E513A})";
const char* const kExport = "key_00000000000000000000000000000001.reg";

std::unique_ptr<SimBackend> start_pc() {
  auto pc = std::make_unique<SimBackend>();
  pc->reg_set(kKey, "", std::string("3D Objects"), REG_SZ_T);
  return pc;
}

Engine& engine() {
  static Engine* e = [] {
    auto* made = new Engine(TWEAKS(), start_pc(), [] {
      std::tm t{};
      t.tm_year = 127;
      t.tm_mday = 1;
      return t;
    });
    // The log would grow by every run's lines; they reach the sink alone.
    made->log_file.clear();
    const auto backups = data_dir(true) / "backups";
    made->b->export_key(kKey, backups / kExport);
    return made;
  }();
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Engine& e = engine();
  e.b = start_pc();
  auto& pc = static_cast<SimBackend&>(*e.b);
  const auto before = start_pc();

  const auto file = data_dir(true) / "undo" / "session_20270101_000000.json";
  const std::string text = fuzz::with_data_folder(fuzz::text_of(data, size));
  fuzz::write_file(file, text);

  const std::optional<SessionFile> listed = SessionFile::listed(file, text);
  try {
    const SessionFile whole = SessionFile::for_undo(file, text);
    FUZZ_CHECK(listed.has_value());
    FUZZ_CHECK(listed->id_as_written() == whole.id_as_written());
    FUZZ_CHECK(listed->items().size() == whole.items().size());
    for (std::size_t i = 0; i < whole.items().size(); ++i) {
      const SessionItem& a = listed->items()[i];
      const SessionItem& b = whole.items()[i];
      FUZZ_CHECK(a.id == b.id && a.name == b.name && a.reverted == b.reverted);
    }
    FUZZ_CHECK(listed->active_count() == whole.active_count());
    FUZZ_CHECK(listed->simulated() == whole.simulated());
  } catch (const std::runtime_error&) {
  }

  std::vector<std::string> lines;
  const Sink sink = [&](const std::string& line) { lines.push_back(line); };
  int undone = 0;
  try {
    undone = e.undo_session(file, {}, sink);
  } catch (const std::runtime_error&) {
    FUZZ_CHECK(fuzz::read_file(file) == text);
    FUZZ_CHECK(fuzz::same_pc(pc, *before));
    return 0;
  }
  FUZZ_CHECK(undone >= 0);
  for (const std::string& line : lines) FUZZ_CHECK(fuzz::printable(line));
  if (undone == 0) return 0;

  // What undo wrote back is a session undo reads, with nothing left to undo.
  FUZZ_CHECK(e.undo_session(file, {}, sink) == 0);
  return 0;
}
