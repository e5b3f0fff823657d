#pragma once
// What the fuzz targets share. Each process works in a private folder of its
// own (in /dev/shm where there is one), made the temporary folder (TMPDIR)
// before main, so the simulated PC's data folder of every target lies in it
// and parallel runs never meet; it is removed again when the process ends
// normally.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {
class SimBackend;
}

namespace vantrel::fuzz {

// Ends the run as a crash, with the property that failed: libFuzzer keeps
// the input that made it.
[[noreturn]] void fail(const char* what, const char* file, int line);

// The private folder of this process.
const std::filesystem::path& work_dir();

// The input as text.
inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Writes `bytes` to `file` whole, replacing it; a failure ends the run.
void write_file(const std::filesystem::path& file, std::string_view bytes);
// The whole of `file`; a failure ends the run.
std::string read_file(const std::filesystem::path& file);

// Whether `s` is valid UTF-8 without control characters (C0, DEL, C1), line
// and paragraph separators or bidirectional marks: what a line the program
// shows or logs must be. `lines`: line feeds, CR LF pairs and tabs pass too,
// as in a text of several lines.
bool printable(std::string_view s, bool lines = false);

// Whether two simulated PCs hold the same state: keys (names, paths and
// values in store order), apps, features, tasks and power plans. The
// recorded commands are left out.
bool same_pc(const SimBackend& a, const SimBackend& b);

// `text` with every "@DATA@" replaced by the simulated PC's data folder, so
// a seed can name a file there although the folder differs per process.
std::string with_data_folder(std::string_view text);

}  // namespace vantrel::fuzz

#define FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::vantrel::fuzz::fail(#cond, __FILE__, __LINE__))
