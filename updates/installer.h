#pragma once
// The platform half of the installer start. Internal to updates.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "transport/http_client.h"
#include "updates/download.h"

namespace vantrel {

// Creates `path` for writing in binary; fails (std::filesystem::filesystem_error)
// when anything, a link included, already has that name.
std::FILE* create_new_file(const std::filesystem::path& path);

// Opens `path` so that nobody can change or delete it, checks through that
// very handle that it still has `size` bytes and SHA-256 `sha256`, starts it
// with "/S" "/RELAUNCH" (detached, working folder its own, standard handles
// on the null device) and lets go of the file once the process exists.
// Throws UpdateError when the file changed, the system's error when the
// start fails.
void start_verified_installer(const std::string& path, std::int64_t size, const std::string& sha256);

// The most bytes of a feed answer taken (decoded); a real feed is a few
// hundred bytes.
inline constexpr std::uint64_t MAX_FEED_BYTES = 1024 * 1024;

// The two requests of the update, as the defaults send them (tests point
// them at their own CA): the feed (redirects followed to https on any host,
// since the signature vouches for it, at most MAX_FEED_BYTES) and the
// installer (no redirects, 30 s / 60 s), and the streaming of one.
HttpRequest feed_request(const std::string& url, double timeout);
HttpRequest installer_request(const std::string& url);
void stream_request(const HttpRequest& req, const std::function<void(long)>& on_status,
                    const std::function<void(std::string_view)>& on_chunk);

// The installer request: GET with the updater's User-Agent, no redirects,
// 30 s to connect, 60 s per wait for data, pieces of DOWNLOAD_CHUNK bytes.
void default_installer_stream(const std::string& url, const std::function<void(long)>& on_status,
                              const std::function<void(std::string_view)>& on_chunk);

}  // namespace vantrel
