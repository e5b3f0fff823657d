#pragma once
// The client of the maker's server: its base address, one JSON request over
// HTTPS, and the chat relay (ServerClient) with its stand-in for the
// simulated PC (DemoClient).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "sysaccess/backend.h"

namespace vantrel {

// Every failure of the relay; what() is ready to show.
class ServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The built-in base address, an https address without a trailing "/".
extern const char* const DEFAULT_SERVER;

// The "LicServer" text of settings.json in the real PC's data folder without
// trailing "/"; DEFAULT_SERVER when that is empty or the file is missing,
// unreadable, not JSON or not an object. Reads the file on every call; never
// throws.
std::string server_url();
// The same for the settings file `settings`.
std::string server_url_from(const std::filesystem::path& settings);

// The most bytes of a relay answer taken (decoded); a real one is a few
// kilobytes.
inline constexpr std::uint64_t MAX_RELAY_ANSWER = 4 * 1024 * 1024;

// One JSON request: GET without a body, else POST of the body as UTF-8 JSON,
// with only the header User-Agent "Brindlecor-VantrelPC/<version>" (and the
// content type), `timeout` seconds to connect and for each wait, redirects
// followed only to https on the same host (the request carries the PC's
// facts), an answer of at most MAX_RELAY_ANSWER bytes. Returns the decoded
// answer; an error status with an object holding "ok" is returned too.
// Throws ServerError. `ca_file` empty: the bundle beside the executable.
Json http_json(const std::string& url, const std::optional<Json>& body = std::nullopt,
               double timeout = 20, const std::filesystem::path& ca_file = {});

// The transport that ServerClient sends through; http_json's shape.
using JsonTransport =
    std::function<Json(const std::string& url, const std::optional<Json>& body, double timeout)>;

class ServerClient {
 public:
  // `http` empty: http_json. `token`: the account credential sent with each
  // chat request (empty when the program holds none: the server then says
  // why it refuses). The base address is server_url(), read on every call.
  explicit ServerClient(JsonTransport http = {}, std::string token = {});

  // The transport's answer for base address + path. Throws ServerError, and
  // sends nothing when the base address is not https://.
  Json _api(const std::string& path, const std::optional<Json>& body, double timeout = 20) const;
  // The chat service's reply text (think blocks and outer white space
  // removed), never empty. Throws ServerError.
  std::string ai_chat(const Json& messages, double timeout = 300) const;

 private:
  JsonTransport http_;
  std::string token_;
};

// The simulated PC's relay: the same fixed reply at once, no network.
class DemoClient {
 public:
  std::string ai_chat(const Json& messages, double timeout = 300) const;
};

// Any object with ai_chat(messages, timeout), held by value; the advisor and
// its callers need nothing else of a client.
class ChatClient {
 public:
  template <class C>
  ChatClient(C client)  // NOLINT: converting on purpose
      : chat_([c = std::move(client)](const Json& m, double t) { return c.ai_chat(m, t); }) {}
  std::string ai_chat(const Json& messages, double timeout = 300) const {
    return chat_(messages, timeout);
  }

 private:
  std::function<std::string(const Json&, double)> chat_;
};

}  // namespace vantrel
