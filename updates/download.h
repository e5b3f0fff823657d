#pragma once
// Carries a verified release onto the PC and starts its installer. Nothing
// is started unless the file's size and SHA-256 equal the signed values, and
// nothing outside the installation's "Updates" folder is touched.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "updates/feed.h"

namespace vantrel {

// Bytes per transfer step.
inline constexpr std::size_t DOWNLOAD_CHUNK = 262144;

// Opens `url` and pushes its answer: the status once, then the body in
// pieces of at most DOWNLOAD_CHUNK bytes. What the callbacks throw passes up
// unchanged; transport errors pass up as the transport's own.
using StreamFn = std::function<void(const std::string& url, const std::function<void(long)>& on_status,
                                    const std::function<void(std::string_view)>& on_chunk)>;
using DownloadProgress = std::function<void(std::int64_t got, std::int64_t size)>;

// The installation folder: the folder of the running executable (as the
// system reports it), or its parent when that folder is named "bin".
std::filesystem::path install_dir();

// Downloads the installer of `info` into install_dir()/"Updates" (emptied
// first) and returns its full path once its size and SHA-256 match. Throws
// UpdateError with a ready message, or the transport's or file system's own
// error; on any throw nothing may be started. `progress` gets (bytes so far,
// info.size) after each chunk. `stream` replaces the HTTPS request (tests).
std::string download(const UpdateInfo& info, const DownloadProgress& progress = {},
                     const StreamFn& stream = {});
// The same with the server's base address and the installation folder given.
std::string download_to(const std::string& base, const std::filesystem::path& install,
                        const UpdateInfo& info, const DownloadProgress& progress, const StreamFn& stream);

// Starts the verified installer `path` with "/S" "/RELAUNCH", detached, its
// working folder the installer's own, standard handles on the null device;
// does not wait. The file is checked once more against the digest the
// download verified and held against change until the process exists.
// Throws UpdateError when the file is not the one that was verified, the
// system's error when it cannot start.
void run_installer(const std::string& path);

}  // namespace vantrel
