/*
 * Runs the function on a pthread with the requested stack size and joins it, carrying an exception
 * back to the caller through a shared Job.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>

#include "testing/small_stack.h"

namespace vantrel::test {
namespace {

struct Job {
  const std::function<void()>* fn;
  std::exception_ptr error;
};

void* run_job(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->fn)();
  } catch (...) {
    // An exception leaving a thread's start function would end the whole program, so it is kept
    // here.
    job->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

void run_on_stack(std::size_t bytes, const std::function<void()>& fn) {
  Job job{&fn, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start a thread with a stack of " << bytes << " bytes";
    return;
  }
  // `job` lives on this stack and the thread points into it, so the join must come before any
  // return.
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace vantrel::test
