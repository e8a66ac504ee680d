/*
 * Real time from the steady clock, in milliseconds since its epoch; it does not jump when the wall
 * clock is set.
 */
#include "common/SystemClock.h"

#include <chrono>
#include <thread>

std::uint64_t SystemClock::NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::Sleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
