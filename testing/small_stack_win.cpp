/*
 * Runs the function on a Win32 thread with the requested stack reserve, waits for its end and
 * rethrows in the caller what the function threw.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <exception>

#include "testing/small_stack.h"

namespace vantrel::test {
namespace {

struct Job {
  const std::function<void()>* fn;
  std::exception_ptr error;
};

DWORD WINAPI run_job(LPVOID arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->fn)();
  } catch (...) {
    // Holds the exception for the waiting caller; it must not escape the thread's entry function.
    job->error = std::current_exception();
  }
  return 0;
}

}  // namespace

void run_on_stack(std::size_t bytes, const std::function<void()>& fn) {
  Job job{&fn, nullptr};
  // The reserve is the stack's whole size, as for a thread the program starts.
  HANDLE thread = CreateThread(nullptr, bytes, run_job, &job, STACK_SIZE_PARAM_IS_A_RESERVATION,
                               nullptr);
  if (thread == nullptr) {
    ADD_FAILURE() << "cannot start a thread with a stack of " << bytes << " bytes";
    return;
  }
  // The thread uses `job` on this stack, and job.error may be read only once the thread has ended,
  // hence a wait without limit.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace vantrel::test
