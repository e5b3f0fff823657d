#pragma once
// The CA bundle as the HTTPS transport hands it to libcurl: read by the
// program (any folder name works), bounded by what libcurl takes, and
// checked block by block with the decoder of the platform's TLS library, so
// that a bundle that library would load only in part, or not at all, is
// refused with the block named rather than failing every request later
// with a message that names no cause. Any thread may call it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

// The most bytes libcurl takes as a CA bundle handed to it in memory.
inline constexpr std::size_t CA_BUNDLE_MAX_BYTES = 8000000;

// The marker lines of one certificate block in a PEM bundle.
inline constexpr std::string_view CERT_BEGIN = "-----BEGIN CERTIFICATE-----";
inline constexpr std::string_view CERT_END = "-----END CERTIFICATE-----";

// The bytes of the bundle `file`, every certificate block of which decodes
// as one certificate. Reads at most CA_BUNDLE_MAX_BYTES + 1 bytes. Throws
// HttpError (transport/http_client.h), each message beginning "the CA bundle "
// and the file's name: "... cannot be read" (missing, a folder, a read
// error), "... is larger than 8000000 bytes, the most libcurl takes",
// "... holds no certificate", "... is damaged: certificate N (line L) cannot
// be decoded" for the first bad block, counted from 1 in file order.
std::string read_ca_bundle(const std::filesystem::path& file);

// The same checks of bundle bytes already read; `name` is the file's name
// as the messages give it.
void check_ca_bundle(std::string_view bytes, const std::string& name);

// Whether `block`, from its CERT_BEGIN through its CERT_END, is one
// certificate that the platform's TLS library loads from a bundle: OpenSSL's
// PEM reader, or on Windows the certificate functions that Schannel's
// libcurl loads a bundle with (which also need a line end right after the
// begin marker). In ca_bundle_openssl.cpp / ca_bundle_win.cpp.
bool certificate_block_decodes(std::string_view block);

}  // namespace vantrel
