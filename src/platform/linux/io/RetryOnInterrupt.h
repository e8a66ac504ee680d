#pragma once
// A system call that a signal interrupted (it failed with EINTR) is made
// again; any other result, failure or not, is returned as the call gave it.

#include <cerrno>

template <typename Call>
auto RetryOnInterrupt(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}
