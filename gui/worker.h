#pragma once
// One background job on a thread of its own, talking back only through
// queued signals.

#include <QObject>
#include <QString>
#include <any>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace vantrel {

// What a job function is handed. Both callbacks may be called from the job
// thread only, any number of times.
struct JobContext {
  // Emits one finished log line; empty when the job was started without a
  // sink.
  std::function<void(const std::string& line)> sink;
  // Emits one progress step (index, total, label).
  std::function<void(std::size_t i, std::size_t n, const std::string& label)> progress;
};

// Made without a parent on the window thread, then moved onto its job
// thread. The result stays inside the worker: written on the job thread by
// run(), read by the window after the thread has been waited for.
class Worker : public QObject {
  Q_OBJECT

 public:
  // The job's result; an empty value means the job raised.
  using Fn = std::function<std::any(JobContext&)>;

  Worker(Fn fn, bool use_sink);

  const Fn fn;
  const bool use_sink;

  // Runs the job on the calling thread and ends by emitting finished(),
  // after success and after an error alike. An error of the job becomes the
  // log line "ERROR: " + its message and an empty result; nothing escapes.
  void run();

  // Any thread: from now on every HTTPS request of the job stops and throws
  // (see HttpAbandonScope); whatever else the job does goes on.
  void abandon_network() { abandon_network_ = true; }

  // Only valid once run() has returned and the thread has been waited for.
  const std::any& result() const { return result_; }

 signals:
  void log(const QString& line);
  void progress(int i, int n, const QString& label);
  void finished();

 private:
  std::any result_;
  std::atomic<bool> abandon_network_{false};
};

}  // namespace vantrel
