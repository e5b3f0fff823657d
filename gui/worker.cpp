/*
 * Runs one job function on the calling thread, passes its log lines and progress on as signals,
 * and turns an exception into a log line before signalling the end.
 */
#include "gui/worker.h"

#include <exception>

#include "gui/qt_text.h"
#include "sysaccess/text_util.h"
#include "transport/http_client.h"

namespace vantrel {

Worker::Worker(Fn f, bool sink) : fn(std::move(f)), use_sink(sink) {}

void Worker::run() {
  JobContext ctx;
  if (use_sink) {
    ctx.sink = [this](const std::string& line) { emit log(qs(line)); };
  }
  ctx.progress = [this](std::size_t i, std::size_t n, const std::string& label) {
    emit progress(static_cast<int>(i), static_cast<int>(n), qs(label));
  };
  HttpAbandonScope network([this] { return abandon_network_.load(); });
  try {
    result_ = fn(ctx);
  } catch (...) {
    result_.reset();
    // Building the message can throw too; swallowing that still lets finished() go out.
    try {
      emit log(qs("ERROR: " + error_text(std::current_exception())));
    } catch (...) {
    }
  }
  emit finished();
}

}  // namespace vantrel
