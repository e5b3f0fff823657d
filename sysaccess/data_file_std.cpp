#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "sysaccess/data_file.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() {
  return std::error_code(errno ? errno : EIO, std::generic_category());
}

}  // namespace

void write_data_file(const fs::path& file, std::string_view bytes, DataWrite mode, bool text) {
  errno = 0;
  std::ios::openmode how = std::ios::out | (mode == DataWrite::append ? std::ios::app
                                                                       : std::ios::trunc);
  if (!text) how |= std::ios::binary;
  std::ofstream out(file, how);
  if (!out) throw fs::filesystem_error("Cannot open for writing", file, last_error());
  // One write: lines of other processes appending to the same file do not
  // interleave with it.
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw fs::filesystem_error("Cannot write", file, last_error());
}

std::string read_data_file(const fs::path& file, std::size_t limit) {
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw fs::filesystem_error("Cannot read", file, last_error());
  std::string out;
  char chunk[1 << 14];
  while (out.size() < limit) {
    in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, limit - out.size())));
    out.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  if (in.bad()) throw fs::filesystem_error("Cannot read", file, last_error());
  return out;
}

}  // namespace vantrel
