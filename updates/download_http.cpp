// The update's requests over the program's one HTTPS transport.
#include "advisor/server.h"
#include "sysaccess/version.h"
#include "transport/http_client.h"
#include "updates/installer.h"

namespace vantrel {

namespace {

std::pair<std::string, std::string> user_agent() {
  return {"User-Agent", std::string("Brindlecor-Updater/") + APP_VERSION};
}

}  // namespace

HttpRequest installer_request(const std::string& url) {
  HttpRequest req;
  req.url = url;
  req.headers = {user_agent()};
  req.connect_timeout = 30;
  req.read_timeout = 60;
  // The installer must be served at the signed address itself.
  req.redirects = Redirects::none;
  return req;
}

HttpRequest feed_request(const std::string& url, double timeout) {
  HttpRequest req;
  req.url = url;
  req.headers = {user_agent()};
  req.connect_timeout = timeout;
  req.read_timeout = timeout;
  // The feed is trusted through its signature, not through the host that
  // serves it: a maker may hand it out from a content host.
  req.redirects = Redirects::any_host_https;
  req.max_body = MAX_FEED_BYTES;
  return req;
}

void stream_request(const HttpRequest& req, const std::function<void(long)>& on_status,
                    const std::function<void(std::string_view)>& on_chunk) {
  http_stream(req, DOWNLOAD_CHUNK, on_status, [&](std::string_view c) { on_chunk(c); });
}

void default_installer_stream(const std::string& url, const std::function<void(long)>& on_status,
                              const std::function<void(std::string_view)>& on_chunk) {
  stream_request(installer_request(url), on_status, on_chunk);
}

FeedResponse _get(const std::string& url, double timeout) {
  HttpResponse r = http_request(feed_request(url, timeout));
  return FeedResponse{r.status, std::move(r.body)};
}

std::optional<UpdateInfo> find_update(const FeedGetter& get) {
  FeedGetter g = get ? get : FeedGetter([](const std::string& url) { return _get(url, 15); });
  return find_update_at(server_url(), g, APP_VERSION);
}

std::string download(const UpdateInfo& info, const DownloadProgress& progress, const StreamFn& stream) {
  return download_to(server_url(), install_dir(), info, progress, stream);
}

}  // namespace vantrel
