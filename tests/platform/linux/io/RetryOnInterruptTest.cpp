#include "linux/io/RetryOnInterrupt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// A call that gives the scripted results one after another, setting errno
// with each failure.
struct Scripted {
    std::vector<std::pair<long, int>> steps;  // result, errno
    std::size_t calls = 0;
    long operator()() {
        const auto [result, error] = steps[calls++];
        errno = error;
        return result;
    }
};

struct RetryCase {
    const char* name;
    std::vector<std::pair<long, int>> steps;
    long result;
    std::size_t calls;
};

TEST(RetryOnInterrupt, RetriesOnlyWhileASignalInterruptsTheCall) {
    const RetryCase cases[] = {
        {"success at once", {{5, 0}}, 5, 1},
        {"interrupted twice, then read", {{-1, EINTR}, {-1, EINTR}, {3, 0}}, 3, 3},
        {"interrupted, then another failure", {{-1, EINTR}, {-1, EIO}, {7, 0}}, -1, 2},
        {"a failure that is no interruption", {{-1, EAGAIN}, {7, 0}}, -1, 1},
        // A stale EINTR with a successful result is no reason to call again.
        {"success with errno left at EINTR", {{0, EINTR}, {7, 0}}, 0, 1},
    };
    for (const RetryCase& c : cases) {
        Scripted call{c.steps};
        EXPECT_EQ(RetryOnInterrupt([&] { return call(); }), c.result) << c.name;
        EXPECT_EQ(call.calls, c.calls) << c.name;
    }
}

}  // namespace
