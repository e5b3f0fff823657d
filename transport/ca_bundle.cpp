#include "transport/ca_bundle.h"

#include <algorithm>
#include <exception>
#include <fstream>

#include "sysaccess/text_util.h"
#include "transport/http_client.h"

namespace vantrel {

std::string read_ca_bundle(const std::filesystem::path& file) {
  const std::string name = path_to_utf8(file);
  const std::string unreadable = "the CA bundle " + name + " cannot be read";
  std::string bytes;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw HttpError(unreadable);
    // One byte past the bound tells a bundle that is too large without
    // reading the rest of it.
    std::string buf(64 * 1024, '\0');
    while (bytes.size() <= CA_BUNDLE_MAX_BYTES) {
      const std::size_t want = std::min(buf.size(), CA_BUNDLE_MAX_BYTES + 1 - bytes.size());
      in.read(buf.data(), static_cast<std::streamsize>(want));
      bytes.append(buf.data(), static_cast<std::size_t>(in.gcount()));
      if (!in) break;
    }
    // A folder opens on Linux and fails at its first read.
    if (in.bad()) throw HttpError(unreadable);
  } catch (const HttpError&) {
    throw;
  } catch (const std::exception&) {
    throw HttpError(unreadable);
  }
  if (bytes.size() > CA_BUNDLE_MAX_BYTES) {
    throw HttpError("the CA bundle " + name + " is larger than " +
                    std::to_string(CA_BUNDLE_MAX_BYTES) + " bytes, the most libcurl takes");
  }
  check_ca_bundle(bytes, name);
  return bytes;
}

void check_ca_bundle(std::string_view bytes, const std::string& name) {
  std::size_t begin = bytes.find(CERT_BEGIN);
  if (begin == std::string_view::npos) {
    throw HttpError("the CA bundle " + name + " holds no certificate");
  }
  // Blocks as the TLS libraries walk them: from a begin marker to the next
  // end marker, the search going on after it.
  for (std::size_t number = 1; begin != std::string_view::npos; ++number) {
    const std::size_t end = bytes.find(CERT_END, begin + CERT_BEGIN.size());
    const std::size_t stop = end == std::string_view::npos ? bytes.size() : end + CERT_END.size();
    const std::string_view block = bytes.substr(begin, stop - begin);
    if (end == std::string_view::npos || !certificate_block_decodes(block)) {
      const auto line =
          1 + std::count(bytes.begin(), bytes.begin() + static_cast<long>(begin), '\n');
      throw HttpError("the CA bundle " + name + " is damaged: certificate " +
                      std::to_string(number) + " (line " + std::to_string(line) +
                      ") cannot be decoded");
    }
    begin = bytes.find(CERT_BEGIN, stop);
  }
}

}  // namespace vantrel
