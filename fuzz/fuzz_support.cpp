/*
 * Gives the fuzz targets a scratch folder for each process, file reads and writes that abort on
 * failure, and the checks they assert with. The folder hangs on one function-local static: the
 * first call of work_dir makes it and points TMPDIR at it, and a namespace-scope object forces
 * that call during static initialisation and deletes the folder at exit. Failed checks and file
 * errors end in fail, whose abort skips static destructors, so a crashed run leaves its folder
 * behind.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

#include "sysaccess/sim_backend.h"
#include "sysaccess/system_info.h"
#include "sysaccess/text_util.h"

namespace vantrel::fuzz {
namespace {

std::filesystem::path make_work_dir() {
  // In memory where the system has such a folder: on ext4 each rewrite of
  // a file would start writing it out to the disk, and a target then spends
  // most of its time there.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) &&
                                             access("/dev/shm", W_OK) == 0
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  // mkdtemp writes the chosen name over the six X's in place, so it needs a buffer of our own,
  // which then holds the real path.
  std::string pattern = (base / "vantrel-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("a private temporary folder", __FILE__, __LINE__);
  setenv("TMPDIR", pattern.c_str(), 1);
  return pattern;
}

// The folder's path is finished before this object is, and statics are destroyed in reverse order,
// so work_dir() is still valid in the destructor. The error_code overload matters there: an
// exception leaving a destructor would terminate the process.
struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(work_dir(), ec);
  }
};

// Made before main, before anything asks for the temporary folder.
const Cleanup cleanup_at_exit = (work_dir(), Cleanup{});

}  // namespace

void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = make_work_dir();
  return dir;
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the file only here, so the stream is checked after closing. The same
  // check catches a failed open.
  out.close();
  if (!out) fail("writing a file of the private folder", __FILE__, __LINE__);
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fail("reading a file of the private folder", __FILE__, __LINE__);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool printable(std::string_view s, bool lines) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // A lone CR falls through to the control check and fails.
    if (lines && (c == '\n' || c == '\t' || (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))) {
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Stray continuation bytes and the leads C0 and C1, which could only start overlong forms,
    // give 0.
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > s.size()) return false;
    // Keeps the lead's payload bits. For E2 80 A8 that is 2, then 0x80, then 0x2028, which is
    // refused below as a line separator.
    std::uint32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Two-byte forms need no overlong test, as their leads start at C2. F4 90 80 80 passes the
    // lead test but gives 0x110000 and fails here.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 ||
        cp == 0x2029 || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
        (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) {
      return false;
    }
    i += n;
  }
  return true;
}

bool same_pc(const SimBackend& a, const SimBackend& b) {
  // Sizes are compared first, so the shared index stays in range for both stores.
  if (a.keys.size() != b.keys.size()) return false;
  for (std::size_t i = 0; i < a.keys.size(); ++i) {
    const auto& [an, ak] = a.keys[i];
    const auto& [bn, bk] = b.keys[i];
    if (an != bn || ak.path != bk.path || ak.values.size() != bk.values.size()) return false;
    for (std::size_t v = 0; v < ak.values.size(); ++v) {
      const auto& [al, av] = ak.values[v];
      const auto& [bl, bv] = bk.values[v];
      if (al != bl || av.name != bv.name || av.data != bv.data || av.type != bv.type) return false;
    }
  }
  return a.appx == b.appx && a.feats == b.feats && a.tasks == b.tasks && a.power == b.power &&
         a.active_scheme == b.active_scheme && a.schemes == b.schemes;
}

std::string with_data_folder(std::string_view text) {
  const std::string data = path_to_utf8(data_dir(/*simulated=*/true));
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t hit = text.find("@DATA@", at);
    // Without a further marker, hit - at is still larger than what remains, and substr clamps it
    // to the tail.
    out.append(text.substr(at, hit - at));
    if (hit == std::string_view::npos) return out;
    out += data;
    // Skips the six characters of the marker; inserted paths are never searched again. In
    // "a@DATA@b" the hit is 1 and the search resumes at 7.
    at = hit + 6;
  }
}

}  // namespace vantrel::fuzz
