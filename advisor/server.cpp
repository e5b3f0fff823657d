#include "advisor/server.h"

#include <fstream>

#include "advisor/loose_json.h"
#include "sysaccess/data_file.h"
#include "sysaccess/json_reader.h"
#include "sysaccess/system_info.h"
#include "sysaccess/text_util.h"
#include "sysaccess/version.h"
#include "transport/http_client.h"

#ifndef VANTREL_DEFAULT_SERVER
#define VANTREL_DEFAULT_SERVER "https://api.brindlecor.com"
#endif

namespace vantrel {

const char* const DEFAULT_SERVER = VANTREL_DEFAULT_SERVER;

std::string server_url_from(const std::filesystem::path& settings) {
  try {
    // As any file of the data folder: never through a link in its place.
    std::string text = read_data_file(settings, JSON_MAX_BYTES + 1);
    // A byte-order mark makes the file no JSON text (the reader would skip it).
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) return DEFAULT_SERVER;
    auto doc = try_parse_json(text);
    if (!doc || !doc->is_object()) return DEFAULT_SERVER;
    auto it = doc->find("LicServer");
    std::string url = it != doc->end() && truthy(*it) ? value_text(*it) : "";
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url.empty() ? DEFAULT_SERVER : url;
  } catch (...) {
    return DEFAULT_SERVER;
  }
}

std::string server_url() {
  try {
    // Only the real PC's server client asks, so the real PC's folder.
    return server_url_from(data_dir(/*simulated=*/false) / "settings.json");
  } catch (...) {
    return DEFAULT_SERVER;
  }
}

namespace {

// The server part of a request address, for messages: what stands before
// the first "/api/", without any user name or password.
std::string server_part(const std::string& url) {
  auto pos = url.find("/api/");
  return redact_url(pos == std::string::npos ? url : url.substr(0, pos));
}

}  // namespace

Json http_json(const std::string& url, const std::optional<Json>& body, double timeout,
               const std::filesystem::path& ca_file) {
  if (!HTTPS_AVAILABLE) throw ServerError("HTTPS is not available in this build.");
  HttpRequest req;
  req.url = url;
  req.headers.emplace_back("User-Agent", std::string("Brindlecor-VantrelPC/") + APP_VERSION);
  if (body) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = dump_json(*body);
  }
  req.connect_timeout = timeout;
  req.read_timeout = timeout;
  req.redirects = Redirects::same_host_https;
  req.max_body = MAX_RELAY_ANSWER;
  req.ca_file = ca_file;
  HttpResponse res;
  try {
    res = http_request(req);
  } catch (const HttpError& e) {
    throw ServerError("Can't reach " + server_part(url) + ": " + e.what());
  }
  auto parsed = try_parse_json(res.body);
  if (!parsed) {
    throw ServerError("The server answered " + std::to_string(res.status) +
                      " with something that isn't JSON.");
  }
  Json& doc = *parsed;
  if (res.status >= 400 && !(doc.is_object() && doc.contains("ok"))) {
    throw ServerError("The server answered " + std::to_string(res.status) + ".");
  }
  return std::move(doc);
}

ServerClient::ServerClient(JsonTransport http, std::string token)
    : http_(std::move(http)), token_(std::move(token)) {
  if (!http_) {
    http_ = [](const std::string& url, const std::optional<Json>& body, double timeout) {
      return http_json(url, body, timeout);
    };
  }
}

Json ServerClient::_api(const std::string& path, const std::optional<Json>& body,
                        double timeout) const {
  std::string base = server_url();
  if (base.rfind("https://", 0) != 0) {
    throw ServerError(
        "The server address must start with https:// (LicServer in settings.json).");
  }
  return http_(base + path, body, timeout);
}

namespace {

// Removes each "<think>" up to the nearest following "</think>"; an
// unclosed "<think>" stays.
std::string drop_think(const std::string& s) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    auto a = s.find("<think>", pos);
    if (a == std::string::npos) break;
    auto b = s.find("</think>", a + 7);
    if (b == std::string::npos) break;
    out.append(s, pos, a - pos);
    pos = b + 8;
  }
  out.append(s, pos, std::string::npos);
  return out;
}

}  // namespace

std::string ServerClient::ai_chat(const Json& messages, double timeout) const {
  Json req = Json::object();
  req["messages"] = messages;
  req["temperature"] = 0.2;
  req["token"] = token_;
  const Json ans = _api("/api/v1/ai/chat", req, timeout);
  // Members are read in place: a copy of a deeply nested answer would
  // recurse once per level.
  static const Json kNone;
  auto member = [&](const char* key) -> const Json& {
    if (!ans.is_object()) return kNone;
    auto it = ans.find(key);
    return it == ans.end() ? kNone : *it;
  };
  if (!ans.is_object() || !truthy(member("ok"))) {
    const Json& msg = member("message");
    if (truthy(msg)) throw ServerError(printable_text(value_text(msg)));
    throw ServerError("Zephyl Chat is not available right now - try again later.");
  }
  const Json& content = member("content");
  std::string text = truthy(content) ? value_text(content) : "";
  text = strip_unicode_space(drop_think(text));
  if (text.empty()) throw ServerError("Zephyl Chat sent back an empty answer.");
  return text;
}

std::string DemoClient::ai_chat(const Json&, double) const {
  return R"({"summary": "Desktop with plenty of RAM, an SSD and a gaming GPU. Focus on privacy, gaming latency and removing background extras. No printer, so the Print Spooler can go.", "picks": [{"id": "tel_svc", "why": "Stops telemetry uploads running in the background."}, {"id": "game_dvr_off", "why": "Steam is installed; background recording costs FPS."}, {"id": "hags_on", "why": "RTX-class GPU supports hardware GPU scheduling."}, {"id": "svc_spooler", "why": "No printers found on this PC."}, {"id": "mem_compress_off", "why": "32 GB RAM, so compression isn't needed."}, {"id": "x_hypervisor_off", "why": "Not using Hyper-V or WSL."}, {"id": "made_up_tweak", "why": "this one should be rejected"}]})";
}

}  // namespace vantrel
