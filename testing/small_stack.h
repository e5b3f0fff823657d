#pragma once
// Running a piece of a test on a thread with a stack of a given size, such as
// the 1 MiB that Windows gives the window's job threads: code that recurses
// once per level of outside input overflows it, and the whole test program
// ends, which is how such a test fails.

#include <cstddef>
#include <functional>

namespace vantrel::test {

inline constexpr std::size_t WINDOWS_THREAD_STACK = std::size_t{1} << 20;

// Runs `fn` on a new thread whose stack is `bytes` large and waits for it to
// end. An exception that `fn` throws is thrown again here; a thread that
// cannot be started fails the calling test.
void run_on_stack(std::size_t bytes, const std::function<void()>& fn);

}  // namespace vantrel::test
